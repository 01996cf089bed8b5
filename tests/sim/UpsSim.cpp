// The simulated UPS bridge: a console program that plays a set of HID
// interfaces for the stand-in "SetupApi.dll" and "HID.dll", serves each
// interface as a named pipe that the program under test opens, reads and
// writes, and answers the UPS command bytes from a scenario that its control
// pipe (or a scenario file) sets and changes at any time.  README.md beside
// this file describes the command language.
//
//   UpsSim.exe [/Name:<name>] [/Scenario:<file>] [/Parent:<pid>]   serve
//   UpsSim.exe [/Name:<name>] /Cmd:<command> [/Cmd:<command> ...]   send commands
//
// One thread, one completion port: every pipe operation is overlapped, byte
// delays and report streams are timers of the same loop.
#include <windows.h>
#include <dbt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sim/SimProtocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Spare listening instances kept per device pipe, so that several opens in quick succession each
// find a waiting instance.
constexpr size_t kSpareInstances = 6;  // listening instances kept per pipe
// Spare listening instances of the control pipe, kept the same way.
constexpr size_t kControlSpare = 4;

// Registry property codes by name (the platform's SPDRP_ names without prefix).
const std::map<std::string, DWORD> kPropCodes = {
    {"DEVICEDESC", 0x00},
    {"HARDWAREID", 0x01},
    {"HARDWAREIDS", 0x01},
    {"COMPATIBLEIDS", 0x02},
    {"SERVICE", 0x04},
    {"CLASS", 0x07},
    {"SETUPCLASS", 0x07},
    {"CLASSGUID", 0x08},
    {"DRIVER", 0x09},
    {"CONFIGFLAGS", 0x0A},
    {"MFG", 0x0B},
    {"FRIENDLYNAME", 0x0C},
    {"LOCATIONINFORMATION", 0x0D},
    {"PHYSICALDEVICEOBJECTNAME", 0x0E},
    {"CAPABILITIES", 0x0F},
    {"UINUMBER", 0x10},
    {"UPPERFILTERS", 0x11},
    {"LOWERFILTERS", 0x12},
    {"BUSTYPEGUID", 0x13},
    {"LEGACYBUSTYPE", 0x14},
    {"BUSNUMBER", 0x15},
    {"ENUMERATORNAME", 0x16},
    {"SECURITYSDS", 0x18},
    {"DEVTYPE", 0x19},
    {"EXCLUSIVE", 0x1A},
    {"CHARACTERISTICS", 0x1B},
    {"ADDRESS", 0x1C},
    {"DEVICEPOWERDATA", 0x1E},
};

struct Prop {
    DWORD type = REG_SZ;
    Bytes data;
};

// Appends the terminating NUL, so "" gives one byte.
Bytes SzBytes(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}
// Each string ends with a NUL and the list ends with one more: {"a","b"} gives five bytes, and an
// empty list a single zero byte.
Bytes MultiBytes(const std::vector<std::string>& list) {
    Bytes b;
    for (auto& s : list) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    }
    b.push_back(0);
    return b;
}
// Little-endian, as registry DWORDs are stored: 0xA0 gives A0 00 00 00.
Bytes DwordBytes(uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// UTF-8 to UTF-16, for the HID strings that go out as two-byte code units.
std::wstring Widen(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

struct Iface {
    std::string id;
    bool present = true;
    // rw serves duplex pipes and gets input reports; query serves inbound-only pipes, to which
    // clients can only write; none serves no pipe, so opening fails while the interface still
    // shows in snapshots.
    enum Access { rw, query, none } open = rw;
    bool detailsOk = true, attrOk = true, capsOk = true, featureOk = true;
    uint16_t vid = 0xFFF0, pid = 0x0001, ver = 0x0100;
    uint16_t usagePage = 0xFF00, usage = 0x0001;
    uint16_t inLen = 9, outLen = 9, featLen = 6;
    std::optional<std::wstring> mfg, product, serial;
    std::optional<std::vector<uint16_t>> langs = std::vector<uint16_t>{0x0409};
    uint32_t devinst = 0;
    std::map<DWORD, Prop> props;
    size_t buffers = 32;   // input reports a handle holds before the oldest is dropped
    std::string pipeName;  // fixed while plugged in

    // The UPS behind the bridge.
    bool ups = true;
    Bytes status;
    // Per command byte: a nullopt value keeps the UPS silent, a byte list is the answer, and a
    // byte with no entry gets the default (the status for 0x01, nothing for others).
    std::map<uint8_t, std::optional<Bytes>> answers;
    bool silent = false;
    // When nonzero, every command is answered with this many pseudo-random bytes instead.
    size_t garbage = 0;
    // Milliseconds between answer bytes; 0 emits them at once.
    DWORD delay = 0;
    // Written into byte 1 of each input report that carries an answer byte.
    uint8_t marker = 0xF1;
    Bytes cmd;  // command being received
    // Due time of the last scheduled answer byte, so a later answer queues behind it.
    ULONGLONG busyUntil = 0;
    DWORD streamMs = 0;  // unsolicited report every streamMs, 0 = off
    // Payload of the next stream report; wraps from 255 to 0.
    uint8_t streamCounter = 0;

    // What the program under test did.
    Bytes received;
    // Histories answered by the control commands; outReports keeps at most 4096 and received is
    // trimmed past 65536.
    std::vector<Bytes> commands, features, outReports;
    uint64_t reportsSent = 0, reportsDropped = 0, opens = 0;
};

struct Instance;

// Deriving from OVERLAPPED lets the pointer returned by the completion port be cast back to an Op,
// giving the kind and the instance; each Instance holds one Op per kind, so at most one operation
// of each kind is in flight.
struct Op : OVERLAPPED {
    enum Kind { Connect, Read, Write } kind;
    Instance* inst;
};

// outstanding counts operations whose completion has not yet been dequeued; the instance must
// outlive them because the port still holds pointers to its Op members, so it is freed only when
// closing and outstanding reach zero.
struct Instance {
    HANDLE h = INVALID_HANDLE_VALUE;
    bool control = false;
    std::string ifaceId;  // device pipes
    bool connected = false;
    bool closing = false;
    int outstanding = 0;
    Op connectOp{}, readOp{}, writeOp{};
    Bytes readBuf = Bytes(65536);
    // A control request larger than readBuf arrives in pieces and is assembled here until its last
    // piece.
    std::string request;  // control: message being assembled
    // Messages waiting to go out; writing marks that writeBuf is in flight, and only one write
    // runs at a time.
    std::deque<Bytes> outq;
    Bytes writeBuf;
    bool writing = false;
};

// Byte delivers one delayed answer byte; Stream sends one report and schedules the next; a
// generation that differs from the simulator's marks a timer to drop.
struct Timer {
    enum Kind { Byte, Stream } kind;
    std::string ifaceId;
    uint8_t value = 0;
    uint64_t generation = 0;
};

// Everything runs on the thread that calls Run: completions, timers and commands change state one
// at a time, so nothing is locked.
class Simulator {
public:
    explicit Simulator(std::string name) : FName(std::move(name)) {}
    bool Start(DWORD parentPid);
    int Run();
    std::string Execute(const std::string& text);

private:
    // pipes
    Instance* NewInstance(const std::string& pipe, bool control, const std::string& ifaceId, DWORD access, bool first);
    void Listen(Instance* in);
    void PostRead(Instance* in);
    void StartWrite(Instance* in);
    void CloseInstance(Instance* in);
    void MaybeFree(Instance* in);
    void OnCompletion(Op* op, bool ok, DWORD n, DWORD err);
    void OnControlMessage(Instance* in);
    void OnDeviceData(Instance* in, const uint8_t* p, DWORD n);
    void Replenish(const std::string& pipe, bool control, const std::string& ifaceId, DWORD access, size_t want);
    size_t CountInstances(bool control, const std::string& ifaceId, bool connected);

    // interfaces
    Iface* Find(const std::string& id);
    void Plug(Iface& f);
    void Unplug(Iface& f);
    void Broadcast();
    void DefaultProps(Iface& f);
    std::string Path(const Iface& f) const;
    void UpsByte(Iface& f, uint8_t b);
    void Answer(Iface& f, const Bytes& bytes);
    void EmitReport(Iface& f, const Bytes& report);
    void EmitByte(Iface& f, uint8_t b);
    void RunTimers();

    // commands
    std::string Command(const std::vector<std::string>& w);
    std::string CmdIface(const std::vector<std::string>& w);
    std::string CmdProp(const std::vector<std::string>& w);
    std::string Snapshot();
    std::string DeviceQuery(const std::vector<std::string>& w);

    std::string FName;
    HANDLE FPort = nullptr;
    HANDLE FParent = nullptr;
    bool FQuit = false;
    std::vector<std::unique_ptr<Iface>> FIfaces;
    std::vector<std::unique_ptr<Instance>> FInstances;
    // Keyed by due tick; the multimap allows several timers at the same tick, and begin() is
    // always the earliest.
    std::multimap<ULONGLONG, Timer> FTimers;
    uint64_t FGeneration = 1;  // timers of a reset scenario are dropped
    // Each new interface takes the next value, starting at 1001.
    uint32_t FNextDevInst = 1001;
    // Seed of the generator behind GARBAGE, so a run repeats the same bytes.
    uint32_t FRandom = 12345;
    int FBroadcasts = 0;
    // Set by CLASSDEVS FAIL; snapshots are then refused.
    bool FClassDevsFail = false;
    int FScans = 0;  // device information sets handed out
};

// ---------------------------------------------------------------- pipes

Instance* Simulator::NewInstance(const std::string& pipe, bool control, const std::string& ifaceId, DWORD access,
                                 bool first) {
    // With first set, creation fails when another process already serves the name; Start uses it
    // for the control pipe, so a second simulator of the same name cannot start.
    DWORD mode = access | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    // Device pipes keep no outgoing buffer: a report write completes only when
    // the client reads it, so each handle holds at most `buffers` reports here.
    DWORD outBuf = control ? 1 << 16 : 0;
    // Message mode keeps each write one message, so one client read takes one whole report and a
    // short read ends with ERROR_MORE_DATA.
    HANDLE h = CreateNamedPipeA(pipe.c_str(), mode, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                PIPE_UNLIMITED_INSTANCES, outBuf, 1 << 16, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    // Completion key 0 for every pipe; the Op pointer alone identifies the operation.
    if (!CreateIoCompletionPort(h, FPort, 0, 0)) {
        CloseHandle(h);
        return nullptr;
    }
    auto in = std::make_unique<Instance>();
    in->h = h;
    in->control = control;
    in->ifaceId = ifaceId;
    in->connectOp.kind = Op::Connect;
    in->readOp.kind = Op::Read;
    in->writeOp.kind = Op::Write;
    in->connectOp.inst = in->readOp.inst = in->writeOp.inst = in.get();
    Instance* raw = in.get();
    // The list owns the instance before Listen runs, so that MaybeFree can find and release it.
    FInstances.push_back(std::move(in));
    Listen(raw);
    // Listen failed and closed the handle with nothing pending, so the instance is freed here at
    // once.
    if (raw->closing) {
        MaybeFree(raw);
        return nullptr;
    }
    return raw;
}

void Simulator::Listen(Instance* in) {
    // Only the OVERLAPPED part is cleared; kind and inst must survive reuse.
    std::memset(static_cast<OVERLAPPED*>(&in->connectOp), 0, sizeof(OVERLAPPED));
    if (ConnectNamedPipe(in->h, &in->connectOp)) {
        // Completed at once: the port still gets the completion.
        ++in->outstanding;
        return;
    }
    DWORD e = GetLastError();
    if (e == ERROR_IO_PENDING) {
        ++in->outstanding;
    } else if (e == ERROR_PIPE_CONNECTED) {
        // A client came between creation and connect: no completion is queued.
        ++in->outstanding;
        // Posting a completion by hand routes this case through OnCompletion like any other
        // connect.
        PostQueuedCompletionStatus(FPort, 0, 0, &in->connectOp);
    } else {
        // Freed by NewInstance once it has looked at it.
        in->closing = true;
        CloseHandle(in->h);
        in->h = INVALID_HANDLE_VALUE;
    }
}

void Simulator::PostRead(Instance* in) {
    if (in->closing) return;
    std::memset(static_cast<OVERLAPPED*>(&in->readOp), 0, sizeof(OVERLAPPED));
    // ERROR_MORE_DATA is accepted because a completion still arrives for it, and OnCompletion
    // handles the rest of the message.
    if (ReadFile(in->h, in->readBuf.data(), DWORD(in->readBuf.size()), nullptr, &in->readOp) ||
        GetLastError() == ERROR_IO_PENDING || GetLastError() == ERROR_MORE_DATA) {
        ++in->outstanding;
    } else {
        CloseInstance(in);
    }
}

void Simulator::StartWrite(Instance* in) {
    // Returns unless the instance is idle, open, connected and has a message; a write completion
    // calls it again for the next one.
    if (in->writing || in->closing || !in->connected || in->outq.empty()) return;
    in->writeBuf = std::move(in->outq.front());
    in->outq.pop_front();
    std::memset(static_cast<OVERLAPPED*>(&in->writeOp), 0, sizeof(OVERLAPPED));
    if (WriteFile(in->h, in->writeBuf.data(), DWORD(in->writeBuf.size()), nullptr, &in->writeOp) ||
        GetLastError() == ERROR_IO_PENDING) {
        ++in->outstanding;
        in->writing = true;
    } else {
        CloseInstance(in);
    }
}

void Simulator::CloseInstance(Instance* in) {
    if (in->closing) return;
    in->closing = true;
    if (in->connected) DisconnectNamedPipe(in->h);
    CloseHandle(in->h);  // pending operations complete with an error
    in->h = INVALID_HANDLE_VALUE;
    MaybeFree(in);
}

// Frees only a closing instance with nothing pending; otherwise OnCompletion calls it again as the
// last completion arrives.
void Simulator::MaybeFree(Instance* in) {
    if (!in->closing || in->outstanding > 0) return;
    FInstances.erase(std::remove_if(FInstances.begin(), FInstances.end(),
                                    [in](const std::unique_ptr<Instance>& p) { return p.get() == in; }),
                     FInstances.end());
}

// connected false counts the listening instances, true the open client handles; closing instances
// are never counted.
size_t Simulator::CountInstances(bool control, const std::string& ifaceId, bool connected) {
    size_t n = 0;
    for (auto& p : FInstances)
        if (!p->closing && p->control == control && p->ifaceId == ifaceId && p->connected == connected) ++n;
    return n;
}

// Creates instances until want are listening: with 6 wanted and 4 listening it makes 2, and it
// stops at the first failure.
void Simulator::Replenish(const std::string& pipe, bool control, const std::string& ifaceId, DWORD access,
                          size_t want) {
    for (size_t have = CountInstances(control, ifaceId, false); have < want; ++have)
        if (!NewInstance(pipe, control, ifaceId, access, false)) break;
}

// outstanding drops first, so that a completion for an instance already closing can free it; no
// other work is done for such an instance.
void Simulator::OnCompletion(Op* op, bool ok, DWORD n, DWORD err) {
    Instance* in = op->inst;
    --in->outstanding;
    if (in->closing) {
        MaybeFree(in);
        return;
    }
    switch (op->kind) {
    case Op::Connect:
        // ERROR_PIPE_CONNECTED comes from the completion posted by Listen and counts as a connect.
        if (!ok && err != ERROR_PIPE_CONNECTED) {
            CloseInstance(in);
            break;
        }
        in->connected = true;
        if (in->control) {
            // The newly connected instance no longer listens, so a fresh one keeps the spare count
            // up for the next client.
            Replenish(sim::ControlPipe(FName), true, "", PIPE_ACCESS_DUPLEX, kControlSpare);
        } else if (Iface* f = Find(in->ifaceId); f && f->present) {
            ++f->opens;
            Replenish(f->pipeName, false, f->id, f->open == Iface::rw ? PIPE_ACCESS_DUPLEX : PIPE_ACCESS_INBOUND,
                      kSpareInstances);
        }
        PostRead(in);
        break;
    case Op::Read:
        if (in->control) {
            // ERROR_MORE_DATA means part of a long request: it is appended and reading goes on,
            // and only a complete read runs the request.
            if (ok || err == ERROR_MORE_DATA) {
                in->request.append(reinterpret_cast<char*>(in->readBuf.data()), n);
                if (ok)
                    OnControlMessage(in);
                else
                    PostRead(in);
            } else {
                CloseInstance(in);
            }
        } else {
            if (!ok && err != ERROR_MORE_DATA) {
                CloseInstance(in);  // the client closed its handle
                break;
            }
            // Each completed read is one output report written by the client.
            OnDeviceData(in, in->readBuf.data(), n);
            PostRead(in);
        }
        break;
    case Op::Write:
        in->writing = false;
        if (!ok) {
            CloseInstance(in);
            break;
        }
        // A control connection reads its next request only after the reply has gone out; a device
        // pipe moves to the next queued report.
        if (in->control)
            PostRead(in);
        else
            StartWrite(in);
        break;
    }
}

void Simulator::OnControlMessage(Instance* in) {
    std::string reply = Execute(in->request);
    in->request.clear();
    // Any queued output is discarded, so the connection carries only this reply.
    in->outq.clear();
    in->outq.emplace_back(reply.begin(), reply.end());
    StartWrite(in);
}

void Simulator::OnDeviceData(Instance* in, const uint8_t* p, DWORD n) {
    Iface* f = Find(in->ifaceId);
    // Reports for a missing or unplugged interface and empty messages are ignored.
    if (!f || !f->present || n == 0) return;
    Bytes report(p, p + n);
    f->outReports.push_back(report);
    if (f->outReports.size() > 4096) f->outReports.erase(f->outReports.begin());
    // The bridge passes byte 2 of a report marked 0x31 to the UPS.
    if (n >= 3 && p[1] == 0x31) UpsByte(*f, p[2]);
}

// ---------------------------------------------------------------- interfaces

Iface* Simulator::Find(const std::string& id) {
    // Ids match without regard to case, so "UPS1" and "ups1" name one interface.
    for (auto& f : FIfaces)
        if (_stricmp(f->id.c_str(), id.c_str()) == 0) return f.get();
    return nullptr;
}

std::string Simulator::Path(const Iface& f) const {
    char tail[160];
    // vid and pid as four lowercase hex digits and devinst in decimal: vid FFF0, pid 0001, devinst
    // 1001 give "hid#vid_fff0&pid_0001#1001#" before the class braces.
    std::snprintf(tail, sizeof tail, "hid#vid_%04x&pid_%04x#%u#{4d1e55b2-f16f-11cf-88cb-001111000030}", f.vid, f.pid,
                  f.devinst);
    return sim::DevicePipePrefix(FName, f.id) + tail;
}

void Simulator::Plug(Iface& f) {
    // Plugging discards a command left half-received before an unplug.
    f.present = true;
    f.cmd.clear();
    if (f.open == Iface::none) return;
    // The pipe name is taken at plug time; Path can differ later if the ids change while plugged.
    f.pipeName = Path(f);
    Replenish(f.pipeName, false, f.id, f.open == Iface::rw ? PIPE_ACCESS_DUPLEX : PIPE_ACCESS_INBOUND, kSpareInstances);
}

void Simulator::Unplug(Iface& f) {
    f.present = false;
    // Closing may free an instance, so the list is not walked while closing.
    std::vector<Instance*> doomed;
    for (auto& p : FInstances)
        if (!p->control && p->ifaceId == f.id) doomed.push_back(p.get());
    for (Instance* in : doomed) {
        // Instances already closing with nothing pending are freed at once; the others are closed,
        // and their pending operations complete with errors and free them later.
        if (in->closing && in->outstanding == 0)
            MaybeFree(in);
        else
            CloseInstance(in);
    }
}

void Simulator::Broadcast() {
    // What the platform sends to every top-level window when devices come and go.
    PostMessageA(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    // Counted for GET, so tests can check that a change was announced.
    ++FBroadcasts;
}

// The map is rebuilt from vid, pid, ver and devinst, dropping every PROP setting; the driver key
// uses devinst modulo 10000, so 12345 gives 2345.
void Simulator::DefaultProps(Iface& f) {
    char buf[200];
    f.props.clear();
    f.props[0x00] = {REG_SZ, SzBytes("Simulated HID interface")};
    std::snprintf(buf, sizeof buf, "HID\\VID_%04X&PID_%04X&REV_%04X", f.vid, f.pid, f.ver);
    std::string hw1 = buf;
    std::snprintf(buf, sizeof buf, "HID\\VID_%04X&PID_%04X", f.vid, f.pid);
    f.props[0x01] = {REG_MULTI_SZ, MultiBytes({hw1, buf})};
    f.props[0x02] = {REG_MULTI_SZ, MultiBytes({"HID_DEVICE_UP:FF00_U:0001", "HID_DEVICE"})};
    f.props[0x04] = {REG_SZ, SzBytes("HidSim")};
    f.props[0x07] = {REG_SZ, SzBytes("HIDClass")};
    f.props[0x08] = {REG_SZ, SzBytes("{745a17a0-74d3-11d0-b6fe-00a0c90f57da}")};
    std::snprintf(buf, sizeof buf, "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}\\%04u", f.devinst % 10000);
    f.props[0x09] = {REG_SZ, SzBytes(buf)};
    f.props[0x0A] = {REG_DWORD, DwordBytes(0)};
    f.props[0x0B] = {REG_SZ, SzBytes("Simulated devices")};
    std::snprintf(buf, sizeof buf, "\\Device\\%08u", f.devinst);
    f.props[0x0E] = {REG_SZ, SzBytes(buf)};
    f.props[0x0F] = {REG_DWORD, DwordBytes(0xA0)};
    f.props[0x14] = {REG_DWORD, DwordBytes(15)};
    f.props[0x16] = {REG_SZ, SzBytes("HID")};
    f.props[0x1C] = {REG_DWORD, DwordBytes(1)};
}

void Simulator::UpsByte(Iface& f, uint8_t b) {
    f.received.push_back(b);
    // Past 65536 bytes the oldest 32768 are dropped.
    if (f.received.size() > 65536) f.received.erase(f.received.begin(), f.received.begin() + 32768);
    // With the UPS off bytes are still recorded, but no command is assembled or answered.
    if (!f.ups) return;
    f.cmd.push_back(b);
    // Power-on and power-off carry two data bytes after the command byte.
    size_t need = (f.cmd[0] == 0x04 || f.cmd[0] == 0xBC) ? 3 : 1;
    if (f.cmd.size() < need) return;
    Bytes cmd;
    cmd.swap(f.cmd);
    f.commands.push_back(cmd);
    // A silent UPS still records the command.
    if (f.silent) return;
    if (f.garbage > 0) {
        Bytes g(f.garbage);
        for (auto& x : g) {
            // One step of a linear congruential generator; the state is shared by all interfaces,
            // so the bytes depend on the order of commands.
            FRandom = FRandom * 1103515245u + 12345u;
            x = uint8_t(FRandom >> 16);
        }
        Answer(f, g);
        return;
    }
    // An explicit answer comes first, and a nullopt entry means no answer at all; without one,
    // 0x01 returns the status and other bytes go unanswered.
    auto a = f.answers.find(cmd[0]);
    if (a != f.answers.end()) {
        if (a->second) Answer(f, *a->second);
    } else if (cmd[0] == 0x01) {
        Answer(f, f.status);
    }
}

void Simulator::Answer(Iface& f, const Bytes& bytes) {
    if (f.delay == 0) {
        for (uint8_t b : bytes) EmitByte(f, b);
        return;
    }
    // Bytes are spaced delay ms apart, starting no earlier than the end of an earlier answer:
    // delay 10, now 1000 and three bytes give 1010, 1020 and 1030, and busyUntil becomes 1030.
    ULONGLONG t = std::max(GetTickCount64(), f.busyUntil);
    for (uint8_t b : bytes) {
        t += f.delay;
        FTimers.emplace(t, Timer{Timer::Byte, f.id, b, FGeneration});
    }
    f.busyUntil = t;
}

void Simulator::EmitByte(Iface& f, uint8_t b) {
    // inLen bytes, at least one; byte 0 stays zero. With inLen 9 the report is 0, marker, b and
    // six zeros; with inLen 1 only the zero byte goes out.
    Bytes report(std::max<size_t>(f.inLen, 1), 0);
    if (report.size() > 1) report[1] = f.marker;
    if (report.size() > 2) report[2] = b;
    EmitReport(f, report);
}

// Every open handle of a HID device gets its own copy of each input report.
void Simulator::EmitReport(Iface& f, const Bytes& report) {
    // Only rw interfaces deliver reports; reportsSent counts each report once, not once per
    // handle.
    if (!f.present || f.open != Iface::rw) return;
    ++f.reportsSent;
    std::vector<Instance*> targets;  // a failed write closes (and may free) its instance
    for (auto& p : FInstances)
        if (!p->control && !p->closing && p->connected && p->ifaceId == f.id) targets.push_back(p.get());
    for (Instance* in : targets) {
        // When a handle already holds buffers reports the oldest queued one is dropped and
        // counted.
        if (in->outq.size() >= f.buffers) {
            in->outq.pop_front();
            ++f.reportsDropped;
        }
        in->outq.push_back(report);
        StartWrite(in);
    }
}

void Simulator::RunTimers() {
    ULONGLONG now = GetTickCount64();
    // Every due timer runs in this pass, in order of due time.
    while (!FTimers.empty() && FTimers.begin()->first <= now) {
        Timer t = FTimers.begin()->second;
        FTimers.erase(FTimers.begin());
        // Timers from before a RESET carry an older generation and are skipped.
        if (t.generation != FGeneration) continue;
        Iface* f = Find(t.ifaceId);
        if (!f) continue;
        if (t.kind == Timer::Byte) {
            EmitByte(*f, t.value);
        } else if (f->streamMs > 0) {
            EmitByte(*f, f->streamCounter++);
            FTimers.emplace(now + f->streamMs, Timer{Timer::Stream, f->id, 0, FGeneration});
        }
    }
}

// ---------------------------------------------------------------- commands

bool ParseUInt(const std::string& s, uint32_t& v, int base = 10) {
    // The whole text must parse and fit in 32 bits; base 0 also takes a 0x prefix.
    if (s.empty()) return false;
    char* end = nullptr;
    unsigned long long x = std::strtoull(s.c_str(), &end, base);
    if (*end || x > 0xFFFFFFFFull) return false;
    v = uint32_t(x);
    return true;
}

std::string Simulator::Execute(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    bool any = false;
    while (std::getline(lines, line)) {
        auto w = sim::Tokenize(line);
        if (w.empty()) continue;
        any = true;
        std::string r = Command(w);
        // The first error ends the request: earlier lines stay applied, and their replies are
        // dropped in favour of the error.
        if (r.compare(0, 3, "ERR") == 0) return r + "\n";
        out += r;
        if (!r.empty() && r.back() != '\n') out += '\n';
    }
    // Several lines give their replies in turn; the first error ends the request.
    return any ? out : "OK\n";
}

std::string Simulator::Command(const std::vector<std::string>& w) {
    std::string verb = sim::ToUpperAscii(w[0]);
    auto iface = [&](size_t i) -> Iface* { return i < w.size() ? Find(w[i]) : nullptr; };
    auto arg = [&](size_t i) -> std::string { return i < w.size() ? w[i] : std::string(); };

    if (verb == "PING") return "OK " + FName;
    if (verb == "QUIT") {
        FQuit = true;
        return "OK";
    }
    if (verb == "RESET") {
        // RESET closes every device pipe, removes all interfaces and pending timers, and moves to
        // a new generation.
        for (auto& f : FIfaces) Unplug(*f);
        FIfaces.clear();
        FTimers.clear();
        ++FGeneration;
        return "OK";
    }
    if (verb == "IFACE") return CmdIface(w);
    if (verb == "PROP") return CmdProp(w);
    if (verb == "BROADCAST") {
        Broadcast();
        return "OK";
    }
    if (verb == "LOAD") {
        // LOAD feeds each file line to Command, so files may LOAD others; an error names the file,
        // and lines before it stay applied.
        std::ifstream in(arg(1));
        if (!in) return "ERR cannot read " + arg(1);
        std::string line;
        while (std::getline(in, line)) {
            auto lw = sim::Tokenize(line);
            if (lw.empty()) continue;
            std::string r = Command(lw);
            if (r.compare(0, 3, "ERR") == 0) return r + " (in " + arg(1) + ")";
        }
        return "OK";
    }
    if (verb == "LIST") {
        std::string s = "OK";
        for (auto& f : FIfaces) s += "\n" + f->id + " " + (f->present ? "plugged " : "unplugged ") + Path(*f);
        return s;
    }
    if (verb == "CLASSDEVS") {
        FClassDevsFail = sim::ToUpperAscii(arg(1)) == "FAIL";
        return "OK";
    }
    if (verb == "SNAPSHOT") {
        // Refused snapshots are counted too.
        ++FScans;
        return FClassDevsFail ? "ERR 13 device information set refused" : Snapshot();
    }
    if (verb == "SCANS") return "OK " + std::to_string(FScans);
    if (verb.compare(0, 3, "HID") == 0) return DeviceQuery(w);

    static const char* const perInterface[] = {
        "PLUG", "UNPLUG", "DELETE", "PATH",    "STATUS", "ANSWER",   "SILENT",   "GARBAGE",  "DELAY",     "MARKER",
        "SEND", "REPORT", "STREAM", "HANDLES", "GET",    "RECEIVED", "COMMANDS", "FEATURES", "OUTREPORTS"};
    if (std::none_of(std::begin(perInterface), std::end(perInterface), [&](const char* v) { return verb == v; }))
        return "ERR unknown command " + w[0];
    Iface* f = iface(1);
    if (!f) return "ERR no interface " + arg(1);
    // QUIET as the third word makes PLUG and UNPLUG skip the broadcast.
    bool quiet = sim::ToUpperAscii(arg(2)) == "QUIET";

    if (verb == "PLUG") {
        if (!f->present) Plug(*f);
        if (!quiet) Broadcast();
        return "OK";
    }
    if (verb == "UNPLUG") {
        if (f->present) Unplug(*f);
        if (!quiet) Broadcast();
        return "OK";
    }
    if (verb == "DELETE") {
        Unplug(*f);
        // f points to freed memory after this erase, so the branch returns at once.
        FIfaces.erase(std::remove_if(FIfaces.begin(), FIfaces.end(),
                                     [f](const std::unique_ptr<Iface>& p) { return p.get() == f; }),
                      FIfaces.end());
        return "OK";
    }
    if (verb == "PATH") return "OK " + Path(*f);
    if (verb == "STATUS" || verb == "ANSWER") {
        // STATUS takes its value as word 2 and means command byte 0x01; ANSWER takes a hex command
        // byte as word 2 and the value as word 3. DEFAULT removes the override, and "-" means no
        // answer bytes.
        size_t at = verb == "STATUS" ? 2 : 3;
        uint32_t code = 1;
        if (verb == "ANSWER" && !ParseUInt(arg(2), code, 16)) return "ERR bad command byte";
        if (code > 255) return "ERR bad command byte";
        std::string v = arg(at);
        if (sim::ToUpperAscii(v) == "DEFAULT") {
            f->answers.erase(uint8_t(code));
            return "OK";
        }
        std::optional<Bytes> bytes;
        if (v != "-") {
            Bytes b;
            if (!sim::ParseHex(v, b)) return "ERR bad hex";
            bytes = b;
        }
        if (verb == "STATUS") {
            // The override for 0x01 is dropped so that the new status is what 0x01 returns.
            f->status = bytes.value_or(Bytes());
            f->answers.erase(0x01);
        } else {
            f->answers[uint8_t(code)] = bytes;
        }
        return "OK";
    }
    if (verb == "SILENT") {
        // Any word but OFF, including none, turns silence on.
        f->silent = sim::ToUpperAscii(arg(2)) != "OFF";
        return "OK";
    }
    if (verb == "GARBAGE") {
        uint32_t n = 0;
        // OFF or 0 turns garbage off.
        if (sim::ToUpperAscii(arg(2)) != "OFF" && !ParseUInt(arg(2), n)) return "ERR bad count";
        f->garbage = n;
        return "OK";
    }
    if (verb == "DELAY") {
        uint32_t ms;
        if (!ParseUInt(arg(2), ms)) return "ERR bad delay";
        f->delay = ms;
        return "OK";
    }
    if (verb == "MARKER") {
        uint32_t m;
        if (!ParseUInt(arg(2), m, 16) || m > 255) return "ERR bad marker";
        f->marker = uint8_t(m);
        return "OK";
    }
    if (verb == "SEND") {
        Bytes b;
        if (!sim::ParseHex(arg(2), b)) return "ERR bad hex";
        // SEND goes through Answer, so it keeps the delay and marker.
        Answer(*f, b);
        return "OK";
    }
    if (verb == "REPORT") {
        Bytes b;
        if (!sim::ParseHex(arg(2), b) || b.empty()) return "ERR bad hex";
        // REPORT sends the bytes as one whole input report, with no marker or delay.
        EmitReport(*f, b);
        return "OK";
    }
    if (verb == "STREAM") {
        uint32_t ms = 0;
        if (sim::ToUpperAscii(arg(2)) != "OFF" && (!ParseUInt(arg(2), ms) || ms == 0)) return "ERR bad interval";
        bool was = f->streamMs > 0;
        f->streamMs = ms;
        // A timer starts only when streaming was off, so an interval change while streaming takes
        // effect at the next report.
        if (ms > 0 && !was) FTimers.emplace(GetTickCount64() + ms, Timer{Timer::Stream, f->id, 0, FGeneration});
        return "OK";
    }
    if (verb == "HANDLES") return "OK " + std::to_string(CountInstances(false, f->id, true));
    if (verb == "GET") {
        std::ostringstream s;
        s << "OK present=" << f->present << " handles=" << CountInstances(false, f->id, true) << " opens=" << f->opens
          << " received=" << f->received.size() << " commands=" << f->commands.size()
          << " features=" << f->features.size() << " outreports=" << f->outReports.size()
          << " reports=" << f->reportsSent << " dropped=" << f->reportsDropped << " broadcasts=" << FBroadcasts;
        return s.str();
    }
    // CLEAR as the third word empties the list after it is reported.
    bool clear = sim::ToUpperAscii(arg(2)) == "CLEAR";
    if (verb == "RECEIVED") {
        std::string s = "OK " + sim::HexOf(f->received);
        if (clear) f->received.clear();
        return s;
    }
    // The reply is "OK <count>" and then one hex line per entry.
    auto listing = [&](std::vector<Bytes>& list) {
        std::string s = "OK " + std::to_string(list.size());
        for (auto& b : list) s += "\n" + sim::HexOf(b);
        if (clear) list.clear();
        return s;
    };
    if (verb == "COMMANDS") return listing(f->commands);
    if (verb == "FEATURES") return listing(f->features);
    if (verb == "OUTREPORTS") return listing(f->outReports);
    return "ERR unknown command " + w[0];
}

std::string Simulator::CmdIface(const std::vector<std::string>& w) {
    if (w.size() < 2 || !sim::IsPlainWord(w[1])) return "ERR interface id must be a plain word";
    Iface* f = Find(w[1]);
    // A new interface is made with default ids, strings and status, starts unplugged and is
    // plugged at the end unless present=0 is given.
    bool created = false;
    if (!f) {
        auto n = std::make_unique<Iface>();
        n->id = w[1];
        n->present = false;
        n->devinst = FNextDevInst++;
        n->mfg = L"Simulated Devices";
        n->product = L"Simulated UPS bridge";
        n->serial = Widen(sim::ToUpperAscii(w[1]) + "-0001");
        // Family 1, 220 V, 400 VA, on mains, battery full.
        n->status = {50, 185, 110, 110, 96, 1, 96, 0, 0, 0, 0, 0x42, 0x18, 0, 0, 0};
        f = n.get();
        FIfaces.push_back(std::move(n));
        created = true;
    }
    bool present = created ? true : f->present;
    bool idsChanged = created;
    // Keys apply in order; the first bad one returns an error with the earlier ones already
    // applied, and a new interface stays in the list unplugged.
    for (size_t i = 2; i < w.size(); ++i) {
        auto eq = w[i].find('=');
        if (eq == std::string::npos) return "ERR expected key=value: " + w[i];
        std::string key = sim::ToUpperAscii(w[i].substr(0, eq)), v = w[i].substr(eq + 1);
        std::string V = sim::ToUpperAscii(v);
        uint32_t n = 0;
        auto okfail = [&](bool& flag) {
            if (V != "OK" && V != "FAIL") return false;
            flag = V == "OK";
            return true;
        };
        auto hex16 = [&](uint16_t& dst) {
            if (!ParseUInt(v, n, 16) || n > 0xFFFF) return false;
            dst = uint16_t(n);
            return true;
        };
        auto len = [&](uint16_t& dst) {
            if (!ParseUInt(v, n) || n > 4096) return false;
            dst = uint16_t(n);
            return true;
        };
        auto text = [&](std::optional<std::wstring>& dst) {
            if (v == "-")
                dst.reset();
            else
                dst = Widen(v);
            return true;
        };
        bool ok;
        if (key == "OPEN") {
            ok = V == "RW" || V == "QUERY" || V == "NONE";
            if (ok) {
                Iface::Access a = V == "RW" ? Iface::rw : V == "QUERY" ? Iface::query : Iface::none;
                // Changing the access of a plugged interface replugs it: its open handles close
                // and pipes of the new kind are served.
                if (f->present && a != f->open) {
                    Unplug(*f);
                    f->open = a;
                    Plug(*f);
                }
                f->open = a;
            }
        } else if (key == "DETAILS")
            ok = okfail(f->detailsOk);
        else if (key == "ATTR")
            ok = okfail(f->attrOk);
        else if (key == "CAPS")
            ok = okfail(f->capsOk);
        else if (key == "FEATURE")
            ok = okfail(f->featureOk);
        else if (key == "VID")
            ok = hex16(f->vid), idsChanged = true;
        else if (key == "PID")
            ok = hex16(f->pid), idsChanged = true;
        else if (key == "VER")
            ok = hex16(f->ver), idsChanged = true;
        else if (key == "USAGEPAGE")
            ok = hex16(f->usagePage);
        else if (key == "USAGE")
            ok = hex16(f->usage);
        else if (key == "IN")
            ok = len(f->inLen);
        else if (key == "OUT")
            ok = len(f->outLen);
        else if (key == "FEAT")
            ok = len(f->featLen);
        else if (key == "MFG")
            ok = text(f->mfg);
        else if (key == "PRODUCT")
            ok = text(f->product);
        else if (key == "SERIAL")
            ok = text(f->serial);
        else if (key == "LANGS") {
            ok = true;
            if (v == "-") {
                f->langs.reset();
            } else {
                std::vector<uint16_t> l;
                std::stringstream ss(v);
                std::string part;
                // A comma-separated hex list: "0409,0407" gives two ids.
                while (ok && std::getline(ss, part, ',')) {
                    ok = ParseUInt(part, n, 16) && n <= 0xFFFF;
                    if (ok) l.push_back(uint16_t(n));
                }
                f->langs = l;
            }
        } else if (key == "DEVINST") {
            ok = ParseUInt(v, n);
            if (ok) f->devinst = n, idsChanged = true;
        } else if (key == "BUFFERS") {
            // Between 1 and 512 reports held per handle.
            ok = ParseUInt(v, n) && n >= 1 && n <= 512;
            if (ok) f->buffers = n;
        } else if (key == "UPS") {
            ok = V == "ON" || V == "OFF";
            f->ups = V == "ON";
        } else if (key == "PRESENT") {
            ok = V == "0" || V == "1";
            // PRESENT is applied only after every key, so ids and access set on the same line are
            // in place before plugging.
            present = V == "1";
        } else {
            return "ERR unknown key " + key;
        }
        if (!ok) return "ERR bad value for " + key;
    }
    // Identifiers feed the hardware ids and the device object name; custom
    // properties set with PROP before such a change are replaced.
    if (idsChanged) DefaultProps(*f);
    if (present && !f->present)
        Plug(*f);
    else if (!present && f->present)
        Unplug(*f);
    // The reply carries the device path, which tests use to tell opens apart.
    return "OK " + Path(*f);
}

std::string Simulator::CmdProp(const std::vector<std::string>& w) {
    // PROP <id> <name|code> <sz|multi|dword|binary|none> [value...]
    Iface* f = w.size() > 1 ? Find(w[1]) : nullptr;
    if (!f) return "ERR no interface";
    if (w.size() < 4) return "ERR PROP <id> <name> <type> [values]";
    uint32_t code = 0;
    auto named = kPropCodes.find(sim::ToUpperAscii(w[2]));
    // A property is named or numbered; base 0 takes 12, 0x0C or 014 alike.
    if (named != kPropCodes.end())
        code = named->second;
    else if (!ParseUInt(w[2], code, 0))
        return "ERR unknown property " + w[2];
    std::string type = sim::ToUpperAscii(w[3]);
    std::vector<std::string> values(w.begin() + 4, w.end());
    if (type == "NONE") {
        f->props.erase(code);
    } else if (type == "SZ") {
        // SZ without a value stores an empty string, one NUL byte.
        f->props[code] = {REG_SZ, SzBytes(values.empty() ? "" : values[0])};
    } else if (type == "MULTI") {
        f->props[code] = {REG_MULTI_SZ, MultiBytes(values)};
    } else if (type == "DWORD") {
        uint32_t v;
        if (values.empty() || !ParseUInt(values[0], v, 0)) return "ERR bad number";
        f->props[code] = {REG_DWORD, DwordBytes(v)};
    } else if (type == "BINARY") {
        Bytes b;
        if (values.empty() || !sim::ParseHex(values[0], b)) return "ERR bad hex";
        f->props[code] = {REG_BINARY, b};
    } else if (type == "LONGSZ" || type == "LONGMULTI") {
        // A text (or one-entry list) of the given length, for buffer-limit checks.
        uint32_t n;
        // LONGSZ 300 stores 301 bytes; lengths above 1 MiB are refused.
        if (values.empty() || !ParseUInt(values[0], n) || n > (1u << 20)) return "ERR bad length";
        std::string s(n, 'x');
        f->props[code] = type == "LONGSZ" ? Prop{REG_SZ, SzBytes(s)} : Prop{REG_MULTI_SZ, MultiBytes({s})};
    } else {
        return "ERR unknown type " + w[3];
    }
    return "OK";
}

std::string Simulator::Snapshot() {
    std::string s;
    size_t n = 0;
    for (auto& f : FIfaces) {
        // Only plugged interfaces appear; n counts the IF lines, and each IF line is followed by
        // its P lines.
        if (!f->present) continue;
        ++n;
        s += "\nIF " + f->id + " " + std::to_string(f->devinst) + " " + (f->detailsOk ? "1" : "0") + " " + Path(*f);
        for (auto& [code, p] : f->props)
            s += "\nP " + std::to_string(code) + " " + std::to_string(p.type) + " " + sim::HexOf(p.data);
    }
    return "OK " + std::to_string(n) + s;
}

// Requests of the stand-in HID library.  Errors carry the platform error code
// the stand-in reports.
std::string Simulator::DeviceQuery(const std::vector<std::string>& w) {
    std::string verb = sim::ToUpperAscii(w[0]);
    Iface* f = w.size() > 1 ? Find(w[1]) : nullptr;
    if (!f || !f->present) return "ERR 1167 device not connected";
    char buf[120];
    // Hex of the wide string's memory, two bytes per code unit, which CopyUnits copies back
    // unchanged.
    auto units = [](const std::wstring& s) { return "OK " + sim::HexOf(s.data(), s.size() * 2); };
    if (verb == "HIDATTR") {
        if (!f->attrOk) return "ERR 31 attributes refused";
        std::snprintf(buf, sizeof buf, "OK %04X %04X %04X", f->vid, f->pid, f->ver);
        return buf;
    }
    if (verb == "HIDCAPS") {
        if (!f->capsOk) return "ERR 31 no preparsed data";
        std::snprintf(buf, sizeof buf, "OK %u %u %u %u %u", f->usagePage, f->usage, f->inLen, f->outLen, f->featLen);
        return buf;
    }
    if (verb == "HIDSTR") {
        std::string which = w.size() > 2 ? sim::ToUpperAscii(w[2]) : "";
        if (which == "MFG") return f->mfg ? units(*f->mfg) : "ERR 31 no manufacturer string";
        if (which == "PRODUCT") return f->product ? units(*f->product) : "ERR 31 no product string";
        if (which == "SERIAL") return f->serial ? units(*f->serial) : "ERR 31 no serial number string";
        // Only index 0 is known, and it returns the language list; other indices fail with 87.
        if (which == "INDEX" && w.size() > 3 && w[3] == "0") {
            if (!f->langs) return "ERR 31 no language list";
            return "OK " + sim::HexOf(f->langs->data(), f->langs->size() * 2);
        }
        return "ERR 87 no such string";
    }
    if (verb == "HIDFEATURE") {
        Bytes b;
        if (w.size() < 3 || !sim::ParseHex(w[2], b)) return "ERR 87 bad report";
        // The report is recorded before the refusal check, so refused reports show in FEATURES.
        f->features.push_back(b);
        if (!f->featureOk) return "ERR 31 feature report refused";
        return "OK";
    }
    return "ERR 1 unknown request";
}

// ---------------------------------------------------------------- loop

bool Simulator::Start(DWORD parentPid) {
    // Concurrency 1: a single thread dequeues completions.
    FPort = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (!FPort) return false;
    // When OpenProcess fails FParent stays null, and the simulator runs until QUIT.
    if (parentPid) FParent = OpenProcess(SYNCHRONIZE, FALSE, parentPid);
    if (!NewInstance(sim::ControlPipe(FName), true, "", PIPE_ACCESS_DUPLEX, true)) return false;
    Replenish(sim::ControlPipe(FName), true, "", PIPE_ACCESS_DUPLEX, kControlSpare);
    return true;
}

int Simulator::Run() {
    ULONGLONG quitAt = 0;
    for (;;) {
        // QUIT allows up to 500 ms for replies still being written.
        if (FQuit && !quitAt) quitAt = GetTickCount64() + 500;
        if (quitAt) {
            // Let the reply to QUIT go out before the pipes close.
            bool writing = false;
            for (auto& p : FInstances) writing = writing || (p->control && p->writing);
            if (!writing || GetTickCount64() > quitAt) break;
        }
        // The wait lasts at most 100 ms, so the quit and parent checks run often; it is shorter
        // when a timer falls due sooner.
        DWORD timeout = 100;
        if (!FTimers.empty()) {
            ULONGLONG now = GetTickCount64(), due = FTimers.begin()->first;
            timeout = due <= now ? 0 : DWORD(std::min<ULONGLONG>(timeout, due - now));
        }
        OVERLAPPED* ov = nullptr;
        DWORD n = 0;
        ULONG_PTR key = 0;
        BOOL ok = GetQueuedCompletionStatus(FPort, &n, &key, &ov, timeout);
        DWORD err = ok ? 0 : GetLastError();
        // ov is null after a timeout; a non-null ov with ok false is a failed operation, whose
        // error OnCompletion sees.
        if (ov) OnCompletion(static_cast<Op*>(ov), ok, n, err);
        RunTimers();
        if (FParent && WaitForSingleObject(FParent, 0) == WAIT_OBJECT_0) break;
    }
    // Closes every device pipe before exit; control pipes close with the process.
    for (auto& f : FIfaces) Unplug(*f);
    return 0;
}

// Each command is sent on its own, retried for about ten seconds while the pipe is missing; the
// result is 2 when the simulator cannot be reached, 1 when any reply is not OK, otherwise 0.
int Client(const std::string& name, const std::vector<std::string>& commands) {
    int rc = 0;
    for (auto& c : commands) {
        std::string reply;
        bool sent = false;
        // The simulator may still be starting: its pipe appears within moments.
        for (int i = 0; i < 100 && !(sent = sim::Transact(name, c, reply)); ++i) Sleep(100);
        if (!sent) {
            std::fprintf(stderr, "UpsSim %s is not running\n", name.c_str());
            return 2;
        }
        std::fputs(reply.c_str(), stdout);
        if (!sim::ReplyOk(reply)) rc = 1;
    }
    return rc;
}

// Takes "/Name:x" or "-name=x" without regard to case; a switch with no ':' or '=' right after the
// name does not match.
bool Switch(const std::string& arg, const char* name, std::string& value) {
    size_t n = std::strlen(name);
    if (arg.size() < n + 2 || (arg[0] != '/' && arg[0] != '-') || _strnicmp(arg.c_str() + 1, name, n) != 0)
        return false;
    char sep = arg[n + 1];
    if (sep != ':' && sep != '=') return false;
    value = arg.substr(n + 2);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = sim::kDefaultName, scenario, value;
    DWORD parent = 0;
    std::vector<std::string> commands;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (Switch(a, "Name", value))
            name = value;
        else if (Switch(a, "Scenario", value))
            scenario = value;
        else if (Switch(a, "Parent", value))
            parent = DWORD(std::strtoul(value.c_str(), nullptr, 10));
        else if (Switch(a, "Cmd", value))
            commands.push_back(value);
        else {
            std::fprintf(stderr,
                         "usage: UpsSim [/Name:<name>] [/Scenario:<file>] [/Parent:<pid>] [/Cmd:<command>]...\n");
            return 2;
        }
    }
    if (!sim::IsPlainWord(name)) {
        std::fprintf(stderr, "UpsSim: the name must be letters, digits or '_'\n");
        return 2;
    }
    // Any /Cmd turns this run into a client: nothing is served.
    if (!commands.empty()) return Client(name, commands);

    Simulator s(name);
    if (!s.Start(parent)) {
        std::fprintf(stderr, "UpsSim: cannot serve %s (already running?)\n", sim::ControlPipe(name).c_str());
        return 2;
    }
    if (!scenario.empty()) {
        // The path is quoted so that blanks in it survive Tokenize.
        std::string r = s.Execute("LOAD " + sim::Quote(scenario));
        if (!sim::ReplyOk(r)) {
            std::fprintf(stderr, "UpsSim: %s", r.c_str());
            return 2;
        }
    }
    // The line is flushed at once, so a parent reading standard output sees it before Run starts.
    std::printf("UpsSim %s ready on %s\n", name.c_str(), sim::ControlPipe(name).c_str());
    std::fflush(stdout);
    return s.Run();
}

// Stand-in "HID.dll": the HID class entry points that the HID layer binds.
// A handle names its interface through the pipe it is open on; every query
// goes to the simulator that serves that pipe, so it answers with the
// interface's current state (an unplugged interface answers nothing).
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/sim/SimProtocol.h"

namespace {

// The layout the HID layer hands to HidD_GetAttributes; Size is overwritten with
// sizeof(Attributes), and the three ids come from the simulator's hexadecimal HIDATTR reply.
struct Attributes {
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};
// The capability record copied out by HidP_GetCaps; only the usage, usage page and three report
// lengths come from the simulator, Counts[0] is set to 1 and every other field stays zero.
struct Caps {
    USHORT Usage;
    USHORT UsagePage;
    USHORT InputReportByteLength;
    USHORT OutputReportByteLength;
    USHORT FeatureReportByteLength;
    USHORT Reserved[17];
    USHORT Counts[10];
};
// The asserted sizes fix the layouts that callers allocate, so a field change that alters either
// size stops the build.
static_assert(sizeof(Attributes) == 12 && sizeof(Caps) == 64);

constexpr DWORD kPreparsedMagic = 0x50524550;  // "PREP"
constexpr LONG kHidpStatusSuccess = 0x00110000;
constexpr LONG kHidpStatusInvalidPreparsedData = LONG(0xC0110001);

// What HidD_GetPreparsedData hands out as an opaque pointer; magic lets HidP_GetCaps and
// HidD_FreePreparsedData turn away pointers that did not come from here.
struct Preparsed {
    DWORD magic = kPreparsedMagic;
    Caps caps{};
};

// Blocks handed out minus blocks freed, changed only with interlocked calls so that callers on
// several threads keep it exact; UpsSimPreparsedCount reads it.
LONG g_preparsed = 0;

// Which simulator and interface a handle is open on.
bool Identify(HANDLE h, std::string& name, std::string& id) {
    // The alignment lets the byte buffer be read as FILE_NAME_INFO; a null handle,
    // INVALID_HANDLE_VALUE or any handle the call rejects counts as one that names no interface.
    alignas(8) BYTE buf[2048];
    if (!h || h == INVALID_HANDLE_VALUE || !GetFileInformationByHandleEx(h, FileNameInfo, buf, sizeof buf - 2))
        return false;
    auto* fi = reinterpret_cast<FILE_NAME_INFO*>(buf);
    std::string s;
    // FileNameLength counts bytes of UTF-16 text, so halving it gives characters; non-ASCII ones
    // become '?', which IsPlainWord then rejects.
    for (DWORD i = 0; i < fi->FileNameLength / 2; ++i) s += fi->FileName[i] < 128 ? char(fi->FileName[i]) : '?';
    return sim::ParseDevicePipeName(s, name, id);
}

// One request about the handle's interface; false (with the last error set)
// when the interface cannot answer.
bool Ask(HANDLE h, const std::string& request, std::vector<std::string>& words) {
    std::string name, id, reply;
    if (!Identify(h, name, id)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Inserts the interface id after the verb: "HIDSTR MFG" becomes "HIDSTR <id> MFG", and
    // "HIDATTR " (whose trailing blank gives find a position) becomes "HIDATTR <id> ".
    if (!sim::Transact(name, request.substr(0, request.find(' ')) + " " + id + request.substr(request.find(' ')),
                       reply)) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    // Only the first reply line counts: words[0] is OK or ERR and the words after it are the
    // values.
    words = sim::Tokenize(reply.substr(0, reply.find('\n')));
    if (!sim::ReplyOk(reply)) {
        // An error reply such as "ERR 31 ..." sets last error 31 (words[1] read as decimal); a
        // reply with no second word sets ERROR_GEN_FAILURE.
        SetLastError(words.size() > 1 ? DWORD(std::strtoul(words[1].c_str(), nullptr, 10)) : ERROR_GEN_FAILURE);
        return false;
    }
    return true;
}

// Which access a handle was granted.
[[maybe_unused]] ACCESS_MASK GrantedAccess(HANDLE h) {
    using QueryObject = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    // Looked up once; information class 0 of NtQueryObject fills a basic record whose second field
    // is the access granted to the handle.
    static auto query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    struct {
        ULONG Attributes;
        ACCESS_MASK GrantedAccess;
        ULONG Rest[20];
    } info{};
    ULONG len = 0;
    // When ntdll lacks the export or the query fails the result is 0, which HidD_SetFeature treats
    // as no write access.
    if (!query || query(h, 0, &info, sizeof info, &len) != 0) return 0;
    return info.GrantedAccess;
}

// words[1] is the hex of the string's UTF-16 code units; the bytes are copied and a two-byte zero
// follows only when it fits, so a 4-byte string gets a terminator in a 6-byte buffer, none in a
// 4-byte one, and fails with a 3-byte buffer.
BOOLEAN CopyUnits(const std::vector<std::string>& words, PVOID Buffer, ULONG BufferLength) {
    std::vector<uint8_t> units;
    // A reply without a value word leaves units empty, giving an empty string.
    if (words.size() > 1) sim::ParseHex(words[1], units);
    if (!Buffer || units.size() > BufferLength) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (!units.empty()) std::memcpy(Buffer, units.data(), units.size());
    if (units.size() + 2 <= BufferLength) std::memset(static_cast<uint8_t*>(Buffer) + units.size(), 0, 2);
    return TRUE;
}

// which follows HIDSTR in the request, so indexed strings ask "HIDSTR INDEX <n>", and index 0
// returns the language list.
BOOLEAN GetString(HANDLE h, const char* which, PVOID Buffer, ULONG BufferLength) {
    std::vector<std::string> w;
    if (!Ask(h, std::string("HIDSTR ") + which, w)) return FALSE;
    return CopyUnits(w, Buffer, BufferLength);
}

}  // namespace

extern "C" {

__declspec(dllexport) void WINAPI HidD_GetHidGuid(GUID* HidGuid) {
    if (HidGuid) *HidGuid = sim::kHidGuid;
}

__declspec(dllexport) BOOLEAN WINAPI HidD_GetAttributes(HANDLE HidDeviceObject, Attributes* attr) {
    std::vector<std::string> w;
    // A reply with fewer than three values after OK fails without setting a new last error, since
    // Ask has already succeeded.
    if (!attr || !Ask(HidDeviceObject, "HIDATTR ", w) || w.size() < 4) return FALSE;
    attr->Size = sizeof(Attributes);
    attr->VendorID = USHORT(std::strtoul(w[1].c_str(), nullptr, 16));
    attr->ProductID = USHORT(std::strtoul(w[2].c_str(), nullptr, 16));
    attr->VersionNumber = USHORT(std::strtoul(w[3].c_str(), nullptr, 16));
    return TRUE;
}

// Each success allocates a block that the caller must release with HidD_FreePreparsedData; the
// five decimal values follow the order of the simulator's HIDCAPS reply.
__declspec(dllexport) BOOLEAN WINAPI HidD_GetPreparsedData(HANDLE HidDeviceObject, void** PreparsedData) {
    std::vector<std::string> w;
    if (!PreparsedData || !Ask(HidDeviceObject, "HIDCAPS ", w) || w.size() < 6) return FALSE;
    auto* p = new Preparsed;
    p->caps.UsagePage = USHORT(std::strtoul(w[1].c_str(), nullptr, 10));
    p->caps.Usage = USHORT(std::strtoul(w[2].c_str(), nullptr, 10));
    p->caps.InputReportByteLength = USHORT(std::strtoul(w[3].c_str(), nullptr, 10));
    p->caps.OutputReportByteLength = USHORT(std::strtoul(w[4].c_str(), nullptr, 10));
    p->caps.FeatureReportByteLength = USHORT(std::strtoul(w[5].c_str(), nullptr, 10));
    p->caps.Counts[0] = 1;  // one link collection node
    *PreparsedData = p;
    InterlockedIncrement(&g_preparsed);
    return TRUE;
}

__declspec(dllexport) BOOLEAN WINAPI HidD_FreePreparsedData(void* PreparsedData) {
    auto* p = static_cast<Preparsed*>(PreparsedData);
    if (!p || p->magic != kPreparsedMagic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The magic is cleared before the delete so that the block no longer passes the magic check.
    p->magic = 0;
    delete p;
    InterlockedDecrement(&g_preparsed);
    return TRUE;
}

// Reports HIDP status codes rather than a BOOLEAN; a null output pointer is answered like a bad
// block.
__declspec(dllexport) LONG WINAPI HidP_GetCaps(void* PreparsedData, Caps* Capabilities) {
    auto* p = static_cast<Preparsed*>(PreparsedData);
    if (!p || p->magic != kPreparsedMagic || !Capabilities) return kHidpStatusInvalidPreparsedData;
    *Capabilities = p->caps;
    return kHidpStatusSuccess;
}

__declspec(dllexport) BOOLEAN WINAPI HidD_GetManufacturerString(HANDLE h, PVOID Buffer, ULONG BufferLength) {
    return GetString(h, "MFG", Buffer, BufferLength);
}
__declspec(dllexport) BOOLEAN WINAPI HidD_GetProductString(HANDLE h, PVOID Buffer, ULONG BufferLength) {
    return GetString(h, "PRODUCT", Buffer, BufferLength);
}
__declspec(dllexport) BOOLEAN WINAPI HidD_GetSerialNumberString(HANDLE h, PVOID Buffer, ULONG BufferLength) {
    return GetString(h, "SERIAL", Buffer, BufferLength);
}
__declspec(dllexport) BOOLEAN WINAPI
    HidD_GetIndexedString(HANDLE h, ULONG StringIndex, PVOID Buffer, ULONG BufferLength) {
    return GetString(h, ("INDEX " + std::to_string(StringIndex)).c_str(), Buffer, BufferLength);
}

#ifndef UPSSIM_WITHOUT_SETFEATURE
__declspec(dllexport) BOOLEAN WINAPI HidD_SetFeature(HANDLE h, PVOID ReportBuffer, ULONG ReportBufferLength) {
    // Like the class driver: a report needs a handle opened for writing.
    if (!(GrantedAccess(h) & FILE_WRITE_DATA)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A zero-length report is refused before the simulator is asked, so nothing is recorded for
    // it.
    if (!ReportBuffer || ReportBufferLength == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> w;
    // The report travels as hex; the simulator records it before deciding whether to refuse it.
    return Ask(h, "HIDFEATURE " + sim::HexOf(ReportBuffer, ReportBufferLength), w);
}
#endif

// The count is accepted and not stored; the getter always reports 32, whatever buffers value the
// simulator uses.
__declspec(dllexport) BOOLEAN WINAPI HidD_SetNumInputBuffers(HANDLE, ULONG) { return TRUE; }
__declspec(dllexport) BOOLEAN WINAPI HidD_GetNumInputBuffers(HANDLE, PULONG n) {
    if (n) *n = 32;
    return TRUE;
}

// For leak checks of the tests: preparsed data handed out and not yet freed.
__declspec(dllexport) LONG WINAPI UpsSimPreparsedCount() { return g_preparsed; }

}  // extern "C"

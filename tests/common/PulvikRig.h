// The real Pulvik.exe on a simulated UPS bridge of its own, with a data
// folder whose settings name that bridge: what the end-to-end tests of the
// monitor start, drive and read back.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shared/UPS_Files.h"
#include "tests/common/MonTestUtil.h"
#include "tests/common/PipeTestUtil.h"
#include "tests/common/PollTestUtil.h"
#include "tests/sim/SimControl.h"

inline const std::string Started = "Запуск...";
inline const std::string Up = "Связь с UPS успешно установлена.";
inline const std::string Down = "Нет связи с UPS!";
inline const std::string Gone = "Устройство не найдено.";
using Lines = std::vector<std::string>;

// One simulated UPS bridge, a data folder with the settings that name it, and
// the monitor on them.
class Rig {
public:
    TUpsSim sim;
    std::string suffix, folder, device;
    std::unique_ptr<MonitorProcess> mon;

    explicit Rig(const char* tag) : sim(UniqueSimName("Pe")), suffix(UniqueSuffix(tag)), folder(DataFolderOf(suffix)) {}
    ~Rig() {
        if (mon && !mon->Ended(0)) {
            mon->Close();
            mon->Ended(20000);
        }
        mon.reset();
        sim.Stop();
        RemoveTree(folder);
    }

    // Settings with the small periods of these tests, `ini` first (the first
    // of two equal keys counts), the rules, then the monitor.  The time limit
    // of an exchange is far beyond what an answer takes even on a machine
    // busy with other tests side by side (the default 500 ms is not): a test
    // of the time limit itself sets its own.
    // Empty when all went well, else what failed.
    std::string Start(const std::string& ini = "", const TEventArray& events = {}) {
        const std::string prepared = Prepare(ini, events);
        return prepared.empty() ? Launch() : prepared;
    }
    // Start in two steps, for a test that puts files of its own in the data
    // folder before the monitor starts.
    std::string Prepare(const std::string& ini = "", const TEventArray& events = {}) {
        if (!sim.Start()) return "the simulator did not start";
        sim.UseInThisProcess();  // the monitor inherits it
        if (!sim.Ok("IFACE ups1 mfg=\"Simulated Devices\" product=\"Simulated UPS bridge\" serial=UPS1-0001") ||
            !Status(DefaultStatus))
            return "the simulator refused the bridge";
        device = sim.Path("ups1");
        RemoveTree(folder);  // nothing of an earlier process with this suffix
        CreateDirectoryA(DataFolderOf("").c_str(), nullptr);
        CreateDirectoryA(folder.c_str(), nullptr);
        WriteBytes(folder + "Pulvik.ini", "[Main]\r\n" + ini + "Device=" + device +
                                              "\r\nInterval=500\r\nFailInterval=500\r\nStatInterval=1000\r\n"
                                              "TimeOut=2000\r\nDevLog=dev.log\r\n");
        if (!events.empty() && !RewriteDataFile(folder + "Events.ups", events))
            return "Events.ups not written: " + std::to_string(GetLastError());
        return "";
    }
    std::string Launch() {
        mon = std::make_unique<MonitorProcess>(suffix);
        return mon->started ? "" : "Pulvik.exe did not start";
    }
    bool Status(const std::string& hex) { return sim.Ok("STATUS ups1 " + hex); }
    bool Sim(const std::string& cmd) { return sim.Ok(cmd); }

    ParsedLog LogFile() const { return ParseLog(ReadBytes(folder + "Pulvik.ups")); }
    Lines Log() const { return Texts(LogFile()); }
    int Count(const std::string& text) const { return CountOf(Log(), text); }
    bool WaitLog(const std::string& text, int times = 1, DWORD ms = 30000) const {
        return WaitUntil([&] { return Count(text) >= times; }, ms);
    }

    std::string DevLog() const { return ReadBytes(folder + "dev.log"); }
    // The device log's last `n` bytes, for a failure message.
    std::string DevTail(std::size_t n = 2000) const {
        const std::string all = DevLog();
        return all.substr(all.size() > n ? all.size() - n : 0);
    }
    Lines Dev() const { return DevLogLines(DevLog()); }
    // Waits until `line` has appeared `times` times more than it has now.
    bool WaitDev(const std::string& line, int times = 1, DWORD ms = 30000) const {
        const int target = CountOf(Dev(), line) + times;
        return WaitUntil([&] { return CountOf(Dev(), line) >= target; }, ms);
    }
    // A status exchange that got exactly this answer.
    static std::string Answer(const std::string& hex) { return ">>" + hex; }

    std::vector<TStatRec> Stats() const {
        const std::string b = ReadBytes(folder + "Stat.ups");
        std::vector<TStatRec> out;
        for (std::size_t at = 10; at + sizeof(TStatRec) <= b.size(); at += sizeof(TStatRec)) {
            TStatRec r;
            std::memcpy(&r, b.data() + at, sizeof r);
            out.push_back(r);
        }
        return out;
    }

    // The status commands the UPS gets in `ms`: the poll period at work.
    int PollsIn(DWORD ms) {
        sim.Cmd("COMMANDS ups1 clear");
        Sleep(ms);
        return sim.Number("COMMANDS ups1");
    }

    // Posts a message to each top-level window of the monitor.
    void Post(UINT message, WPARAM wParam) { mon->Post(message, wParam); }

    // Asks the monitor to close; true when it ended normally.
    bool Close() {
        mon->Close();
        return mon->Ended(20000) && mon->ExitCode() == 0;
    }
};

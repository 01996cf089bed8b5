// A monitor object of the program's own class for the tray and rule tests:
// its icon record, menu, rule and command lists and status within reach, the
// UPS exchange replaced by a recorder, and every platform call that must not
// happen here (power actions) or that a test counts (the icon) at a seam.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "monitor/Pulvik.h"
#include "tests/common/MonTestUtil.h"
#include "tests/common/TestMon.h"  // MonitorFolder: a suffix of its own, no folder left behind

class TTrayMon : public TMonApp {
public:
    explicit TTrayMon(const std::string& suffix) : TMonApp(suffix) {}
    ~TTrayMon() override {
        FTerminated = true;
        FRunning = false;
    }

    struct Exchange {
        TCommandCode code;
        std::vector<uint8_t> data;
    };
    std::vector<Exchange> Executed;
    bool ExecuteResult = true;
    bool Execute(TCommandCode Code, const void* Data, uint32_t DataLen, void*, uint32_t OutSize, uint32_t*) override {
        const auto* p = static_cast<const uint8_t*>(Data);
        Executed.push_back({Code, std::vector<uint8_t>(p, p + DataLen)});
        EXPECT_EQ(OutSize, 256u);
        return ExecuteResult;
    }

    NOTIFYICONDATAA& Tray() { return FTrayData; }
    HMENU Menu() const { return FMenu.Get(); }
    TEventArray& Events() { return FEvents; }
    TCommandArray& Commands() { return FCommands; }
    TStatusRec& Status() { return FStatus; }
    void SetEventsSuspended(bool v) { FEventsSuspended = v; }
    // The window procedure handles messages only while the monitor runs.
    void PretendRunning() {
        FTerminated = false;
        FRunning = true;
    }
};

// What reached the platform seams, in order.
struct SeamLog {
    struct Notify {
        DWORD message;
        NOTIFYICONDATAA data;
    };
    std::vector<Notify> notify;
    std::vector<std::string> power;  // "exit:<flags>", "suspend"
    BOOL exitResult = TRUE;
    BOOLEAN suspendResult = TRUE;
    bool passThrough = false;  // the icon calls also go to the platform
    DWORD majorVersion = 10;
    std::function<void()> onNotify;
    std::function<void(const std::string&)> onPower;
};
extern SeamLog gSeams;

// Installs the recorders for its lifetime; the power actions never reach the
// platform in any test.
struct SeamHook {
    TMonitorNotifyIcon notify = MonitorNotifyIcon;
    TMonitorMajorVersion version = MonitorMajorVersion;
    SeamHook();
    ~SeamHook();
};
BOOL RealNotifyIcon(DWORD message, const NOTIFYICONDATAA& data);

// The log of a monitor whose data folder and log the test opened.
std::vector<TLogRec> LogRecords(TTrayMon& m);
std::vector<std::string> LogTexts(TTrayMon& m);

/*
 * Redirects the monitor's platform seams to recorders that add each icon call and power action to
 * the global gSeams log and then run its optional callback. The two power seams are replaced once,
 * during static initialization, and stay replaced for the whole program. SeamHook puts in the icon
 * and version recorders for its lifetime, resets the log, and on destruction restores the saved
 * pointers and drops the callbacks. LogRecords and LogTexts read the monitor's log file back and
 * fail the test when it does not parse.
 */
#include <gtest/gtest.h>

#include "tests/common/TrayEventsMon.h"

SeamLog gSeams;

namespace {

// Taken during this file's static initialization, before any SeamHook replaces MonitorNotifyIcon;
// the pass-through and RealNotifyIcon call it.
const TMonitorNotifyIcon gPlatformNotify = MonitorNotifyIcon;

BOOL RecordNotify(DWORD message, const NOTIFYICONDATAA& data) {
    gSeams.notify.push_back({message, data});
    if (gSeams.onNotify) gSeams.onNotify();
    // With passThrough off, the recorder reports success without calling the platform.
    return gSeams.passThrough ? gPlatformNotify(message, data) : TRUE;
}

DWORD RecordedVersion() { return gSeams.majorVersion; }

BOOL RecordExit(UINT flags, DWORD reason) {
    EXPECT_EQ(reason, 0u);
    gSeams.power.push_back("exit:" + std::to_string(flags));
    if (gSeams.onPower) gSeams.onPower(gSeams.power.back());
    return gSeams.exitResult;
}

BOOLEAN RecordSuspend(FARPROC entry, BOOLEAN hibernate, BOOLEAN force, BOOLEAN disableWake) {
    EXPECT_NE(entry, nullptr);  // looked up in powrprof.dll for real
    EXPECT_TRUE(hibernate && force && disableWake);
    gSeams.power.push_back("suspend");
    if (gSeams.onPower) gSeams.onPower(gSeams.power.back());
    return gSeams.suspendResult;
}

// From the program's start on, no power action of any test reaches Windows.
const bool gPowerSeamsInstalled = [] {
    // The initializer runs before any test. SeamHook's check of the flag keeps this initializer
    // referenced.
    MonitorExitWindows = RecordExit;
    MonitorSuspend = RecordSuspend;
    return true;
}();

}  // namespace

BOOL RealNotifyIcon(DWORD message, const NOTIFYICONDATAA& data) { return gPlatformNotify(message, data); }

// The notify and version members have already saved the previous pointers before this body
// replaces them.
SeamHook::SeamHook() {
    EXPECT_TRUE(gPowerSeamsInstalled);
    // Each hook starts from an empty log with the default results and a reported major version of
    // 10.
    gSeams = SeamLog{};
    MonitorNotifyIcon = RecordNotify;
    MonitorMajorVersion = RecordedVersion;
}

// The recorded entries stay until the next hook resets them. The callbacks are dropped so that
// lambdas capturing a finished test's locals cannot run later.
SeamHook::~SeamHook() {
    MonitorNotifyIcon = notify;
    MonitorMajorVersion = version;
    gSeams.onNotify = nullptr;
    gSeams.onPower = nullptr;
}

std::vector<TLogRec> LogRecords(TTrayMon& m) {
    const ParsedLog log = ParseLog(ReadBytes(m.LogFile()));
    EXPECT_TRUE(log.valid) << log.problem;
    return log.records;
}

std::vector<std::string> LogTexts(TTrayMon& m) {
    std::vector<std::string> texts;
    for (const auto& r : LogRecords(m)) texts.push_back(TextOf(r));
    return texts;
}

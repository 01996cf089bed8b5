// The settings file and the properties behind it.
#include <gtest/gtest.h>

#include "tests/common/TestMon.h"

namespace {

// Expected values of every setting that the tests read back through the monitor's getters, listed
// in the same order as the Values initialisers below.
struct Values {
    std::string device;
    uint32_t interval, failInterval, statInterval, signalCheck, timeout;
    // The getter returns the full path, so ExpectValues prefixes the data folder to a non-empty
    // name here and expects "" when this is empty.
    std::string devLog;  // file name in the data folder, "" = none
    uint16_t maxNoAnswer;
};

// Defaults expected from a fresh monitor with no settings file: no device, poll period 2500, fail
// period 1000, statistics period 60000, signal check 250, time-out 500, no device log, 3
// unanswered requests.
const Values Defaults{"", 2500, 1000, 60000, 250, 500, "", 3};

void ExpectValues(TTestMon& m, const Values& v, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(m.Device(), v.device);
    EXPECT_EQ(m.Interval(), v.interval);
    EXPECT_EQ(m.FailInterval(), v.failInterval);
    EXPECT_EQ(m.StatInterval(), v.statInterval);
    EXPECT_EQ(m.SignalCheckInterval(), v.signalCheck);
    EXPECT_EQ(m.Timeout(), v.timeout);
    // The getter returns the whole path, so a bare name is expected joined to the monitor's data
    // folder.
    EXPECT_EQ(m.DevLogFile(), v.devLog.empty() ? "" : m.Folder() + v.devLog);
    EXPECT_EQ(m.MaxNoAnswer(), v.maxNoAnswer);
}

// Reads the settings as an options reload does: through OnInit and its guard.
void Reload(TTestMon& m, const std::string& ini) {
    // An empty text stands for a missing settings file, so the file is deleted rather than written
    // with only the section header.
    if (ini.empty())
        DeleteFileA(m.IniPath().c_str());
    else
        WriteBytes(m.IniPath(), "[Main]\r\n" + ini);
    // Init and Deinit are called with true, so the settings are read by the same OnInit path as an
    // options reload; the asserted result shows the load itself succeeds whatever the keys hold.
    ASSERT_TRUE(m.Init(true));
    m.Deinit(true);
}

}  // namespace

TEST(Settings, KeysAreReadInOrderAndABadValueStopsTheRestSilently) {
    MonitorFolder f("ini");
    TTestMon m(f.suffix);
    ASSERT_EQ(m.IniPath(), f.folder + "Pulvik.ini");
    ASSERT_TRUE(m.CreateDataFolder(m.Folder()));
    struct Case {
        const char* what;
        std::string ini;
        Values expected;
    };
    const Case cases[] = {
        {"missing file: all defaults, no device log", "", Defaults},
        {"small periods raised, time-out 0 kept",
         "Interval=100\r\nFailInterval=499\r\nStatInterval=10\r\nSignalCheckInterval=0\r\nTimeOut=0\r\n",
         {"", 500, 500, 1000, 100, 0, "", 3}},
        {"every key",
         "Device=\\\\?\\hid#vid_0665\r\nInterval=3000\r\nFailInterval=1500\r\nStatInterval=5000\r\n"
         "SignalCheckInterval=300\r\nTimeOut=700\r\nDevLog=dev.log\r\nMaxNoAnswer=9\r\n",
         {"\\\\?\\hid#vid_0665", 3000, 1500, 5000, 300, 700, "dev.log", 9}},
        {"not a number reads as the default", "Interval=fast\r\nMaxNoAnswer=x\r\n", Defaults},
    };
    for (const auto& c : cases) {
        // A new monitor for each case, because a reload keeps the values already in force (see the
        // next test), so one case would leak into the next.
        TTestMon fresh(f.suffix);
        Reload(fresh, c.ini);
        ExpectValues(fresh, c.expected, c.what);
    }
}

TEST(Settings, ARangeErrorKeepsThatKeyAndTheRestAtTheValuesInForce) {
    MonitorFolder f("range");
    {
        // First start: the keys after the bad one keep the constructor's defaults.
        TTestMon m(f.suffix);
        ASSERT_TRUE(m.CreateDataFolder(m.Folder()));
        Reload(m,
               "Device=dev1\r\nInterval=3000\r\nFailInterval=-5\r\nStatInterval=2000\r\nSignalCheckInterval=300\r\n"
               "TimeOut=700\r\nDevLog=dev.log\r\nMaxNoAnswer=9\r\n");
        // Device and Interval come before FailInterval, so they are read; from -5 on, every key
        // keeps the constructor's value, even the valid DevLog and MaxNoAnswer.
        ExpectValues(m, {"dev1", 3000, 1000, 60000, 250, 500, "", 3}, "-5 for FailInterval");
    }
    {
        TTestMon m(f.suffix);
        Reload(m, "Interval=4000\r\nDevLog=dev.log\r\nMaxNoAnswer=70000\r\n");
        // 70000 does not fit MaxNoAnswer's 16 bits, so it stays 3, while Interval and DevLog
        // before it are read.
        ExpectValues(m, {"", 4000, 1000, 60000, 250, 500, "dev.log", 3}, "70000 for MaxNoAnswer");
    }
    {
        // A reload: the values in force stay, not the defaults.
        TTestMon m(f.suffix);
        Reload(m, "Interval=3000\r\nFailInterval=2000\r\nStatInterval=9000\r\nTimeOut=800\r\nMaxNoAnswer=5\r\n");
        // Interval 3500 and FailInterval 600 are read; StatInterval -1 stops the rest, so 9000,
        // 800 and 5 from the first reload stay and TimeOut 100 and MaxNoAnswer 1 are ignored.
        Reload(m, "Interval=3500\r\nFailInterval=600\r\nStatInterval=-1\r\nTimeOut=100\r\nMaxNoAnswer=1\r\n");
        ExpectValues(m, {"", 3500, 600, 9000, 250, 800, "", 5}, "-1 for StatInterval on a reload");
        // Keys missing from the file read as defaults (2500, 1000, 60000, 250), while TimeOut -1
        // stops the read and keeps 800 and the MaxNoAnswer of 5.
        Reload(m, "TimeOut=-1\r\n");
        ExpectValues(m, {"", 2500, 1000, 60000, 250, 800, "", 5}, "-1 for TimeOut");
    }
}

TEST(Settings, FileNamesLandInTheDataFolderAndCannotChangeWhileADeviceIsOpen) {
    MonitorFolder f("names");
    TTestMon m(f.suffix);
    m.SetEventsFile("C:\\elsewhere\\My.ups");
    // Only the file name is kept, and it is placed in the data folder whatever folder was given.
    EXPECT_EQ(m.EventsFile(), m.Folder() + "My.ups");
    // The device log goes only to a file of its own in the data folder.
    std::string upper = m.Folder();
    // The data folder in capitals must still be accepted, so the folder check ignores letter case.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const struct {
        std::string value, file;  // "" = refused
    } devLogs[] = {
        {"trace.txt", m.Folder() + "trace.txt"},
        {upper + "trace.txt", upper + "trace.txt"},
        {m.Folder() + "sub\\..\\trace.txt", m.Folder() + "trace.txt"},
        {"C:\\logs\\..\\trace.txt", ""},
        {"C:\\windows\\system32\\planted.txt", ""},
        {"..\\trace.txt", ""},
        {"../trace.txt", ""},
        {m.Folder() + "sub\\trace.txt", ""},
        {"dev.log:hidden", ""},
        {"Events.ups", ""},
        {"cmds.UPS", ""},
        {"Pulvik.ini", ""},
        {"Term.ups", ""},
        {"", ""},
    };
    // Each case follows an accepted one, so an expected "" shows that a refused name clears the
    // device log rather than leaving the previous one in force.
    for (const auto& d : devLogs) {
        m.SetDevLogFile(d.value);
        EXPECT_EQ(m.DevLogFile(), d.file) << d.value;
    }

    // FakeOpened makes the monitor act as if a device were open, without a real device.
    m.FakeOpened = true;
    const std::string misspelt = "Can't changhe this property while Opened = True";
    const std::string spelt = "Can't change this property while Opened = True";
    struct Setter {
        std::function<void()> set;
        std::function<std::string()> get;
        std::string message;
    };
    const Setter setters[] = {
        {[&] { m.SetEventsFile("x"); }, [&] { return m.EventsFile(); }, misspelt},
        {[&] { m.SetCommandsFile("x"); }, [&] { return m.CommandsFile(); }, misspelt},
        {[&] { m.SetLogFile("x"); }, [&] { return m.LogFile(); }, misspelt},
        {[&] { m.SetStatisticsFile("x"); }, [&] { return m.StatisticsFile(); }, spelt},
        {[&] { m.SetDevLogFile("x"); }, [&] { return m.DevLogFile(); }, spelt},
        {[&] { m.SetDevice("x"); }, [&] { return m.Device(); }, spelt},
    };
    // Every setter must throw EUPSException with its own message text and leave the property as it
    // was.
    for (const auto& s : setters) {
        const std::string before = s.get();
        try {
            s.set();
            ADD_FAILURE() << "no exception";
        } catch (const EUPSException& e) {
            EXPECT_EQ(e.Message(), s.message);
        }
        EXPECT_EQ(s.get(), before);
    }
}

// The time on battery belongs to one UPS: another device path starts
// afresh, the same one in other letter case does not.
TEST(Settings, AnotherDeviceEndsTheStretchOnBattery) {
    MonitorFolder f("battdev");
    TTestMon m(f.suffix);
    m.SetDevice("\\\\?\\hid#vid_fff0&pid_0001#1");
    m.BatteryClock().Running = true;
    // The same path with other letter case counts as the same device, so the clock keeps running.
    m.SetDevice("\\\\?\\HID#VID_FFF0&PID_0001#1");
    EXPECT_TRUE(m.BatteryClock().Running);
    // A different path stops the battery clock, so its time starts afresh.
    m.SetDevice("\\\\?\\hid#vid_fff0&pid_0001#2");
    EXPECT_FALSE(m.BatteryClock().Running);
}

TEST(Settings, PeriodSettersRestartOnlyTheRunningTimerConcerned) {
    MonitorFolder f("periods");
    TTestMon m(f.suffix);
    m.SetInterval(600);
    // While the timers are stopped a setter only stores the period; nothing starts until
    // StartTimers.
    EXPECT_FALSE(m.PollTimerRuns()) << "a setter does not start a stopped timer";
    m.StartTimers(false);
    // The statistics timer's handle is kept, so a later check can show that it was not re-created.
    const UINT_PTR before = m.Slot(tmStat).Handle;
    m.SetInterval(100);
    // 100 is raised to the 500 minimum, as in the settings file, and the running poll timer keeps
    // running.
    EXPECT_EQ(m.Interval(), 500u);
    EXPECT_TRUE(m.PollTimerRuns());
    m.SetFailInterval(800);  // on mains: the poll timer keeps its period
    EXPECT_EQ(m.FailInterval(), 800u);
    m.SetStatInterval(60000);  // unchanged value: nothing happens
    EXPECT_EQ(m.Slot(tmStat).Handle, before);
    m.StopTimers();
    // StopTimers leaves every slot from tmPoll to tmStat with a zero handle.
    for (uint8_t id = tmPoll; id <= tmStat; ++id) EXPECT_EQ(m.Slot(id).Handle, 0u);
}

// The real Pulvik.exe, without a UPS, and a panel of our own on its pipe.
// Every test starts its own monitor with a suffix of its own.
#include <gtest/gtest.h>

#include "shared/UPS_Names.h"
#include "tests/common/MonTestUtil.h"
#include "tests/common/PipeTestUtil.h"

namespace {

struct Folder {
    std::string suffix, path;
    explicit Folder(const char* tag) : suffix(UniqueSuffix(tag)), path(DataFolderOf(suffix)) {}
    ~Folder() { RemoveTree(path); }
    std::string Log() const { return path + "Pulvik.ups"; }
    std::vector<std::string> LogTexts() const { return Texts(ParseLog(ReadBytes(Log()))); }
    bool LogHas(std::size_t records) const { return LogTexts().size() >= records; }
};

const std::string Started = "Запуск...";
const std::string NotFound = "Устройство не найдено.";
const std::string EventsReloaded = "Применение настроек событий.";
const std::string CommandsReloaded = "Применение настроек команд.";

// The messages after the first `from`, as outlines.
std::vector<std::string> OutlineFrom(const std::vector<Msg>& in, std::size_t from) {
    return Outline(std::vector<Msg>(in.begin() + std::min(from, in.size()), in.end()));
}

bool Ends(const std::vector<Msg>& in, const std::string& text) { return !in.empty() && LogText(in.back()) == text; }

// A monitor of its own and a panel on its pipe.
struct Linked {
    Folder f;
    MonitorProcess mon;
    PanelClient panel;
    explicit Linked(const char* tag) : f(tag), mon(f.suffix) {}
    // The monitor has started, and the panel has had the link state.
    bool Up() {
        return WaitUntil([&] { return f.LogHas(2); }) && panel.Open(f.suffix, 20000) &&
               !panel.WaitFor(mcCommState).empty();
    }
};

}  // namespace

TEST(PulvikPipe, ConnectRequestsAndTheSettingsRoadWhileTheDeviceIsMissing) {
    Folder f("psRoad");
    MonitorProcess mon(f.suffix);
    ASSERT_TRUE(mon.started);
    PanelClient panel;
    ASSERT_TRUE(panel.Open(f.suffix, 20000));
    // Requests sent at once wait for the tick after the one that saw the connect.
    ASSERT_TRUE(panel.Send(mcReload, {rkEvents}));
    ASSERT_TRUE(panel.Send(mcReload, {rkCommands}));
    ASSERT_TRUE(panel.WaitReceived([](const auto& in) { return Ends(in, CommandsReloaded); }));
    EXPECT_EQ(Outline(panel.Received()),
              (std::vector<std::string>{"12/1=2", "log:" + EventsReloaded, "log:" + CommandsReloaded}));

    // A command with only its code runs and, without a UPS, finds no answer;
    // one without a code and every malformed request are dropped.
    ASSERT_TRUE(panel.Send(mcCommand, {ccTest}));
    const std::size_t before = panel.WaitFor(mcNoAnswer).size();
    for (const auto& m : MalformedRequests()) ASSERT_TRUE(panel.Send(m.code, m.payload)) << Describe({m});
    // The settings road, in order, in the log and on the pipe.
    ASSERT_TRUE(panel.Send(mcReload, {rkOptions}));
    ASSERT_TRUE(panel.WaitReceived([](const auto& in) { return Ends(in, NotFound); }));
    EXPECT_EQ(OutlineFrom(panel.Received(), before),
              (std::vector<std::string>{"log:Применение настроек...", "log:Загрузка настроек...", "12/1=2",
                                        "log:" + NotFound}));
    EXPECT_EQ(f.LogTexts(), (std::vector<std::string>{Started, NotFound, EventsReloaded, CommandsReloaded,
                                                      "Применение настроек...", "Загрузка настроек...", NotFound}));

    // Clearing the log leaves its header, and records go on after it.
    ASSERT_TRUE(panel.Send(mcClearLog));
    ASSERT_TRUE(WaitUntil([&] { return ReadBytes(f.Log()) == Header(43, 3, 2); }));
    ASSERT_TRUE(panel.Send(mcReload, {rkEvents}));
    ASSERT_TRUE(WaitUntil([&] { return f.LogHas(1); }));
    EXPECT_EQ(f.LogTexts(), std::vector<std::string>{EventsReloaded});
    EXPECT_FALSE(mon.Ended(0));
}

TEST(PulvikPipe, OnePanelAtATimeAndOneThatVanishesFreesThePipeForTheNext) {
    Folder f("psOne");
    MonitorProcess mon(f.suffix);
    PanelClient first, second;
    ASSERT_TRUE(first.Open(f.suffix, 20000));
    EXPECT_EQ(first.WaitFor(mcCommState).front(), (Msg{mcCommState, {csDeviceFail}}));
    EXPECT_FALSE(second.Open(f.suffix)) << "the one instance is taken";
    for (const std::string& other : {f.suffix + "x", f.suffix.substr(0, f.suffix.size() - 1)}) {
        TPipeEndpoint e;
        EXPECT_FALSE(PipeOpenClient(e, PipeName(other))) << other;
    }

    first.Close();
    ASSERT_TRUE(second.Open(f.suffix, 10000)) << "free again once the monitor saw the panel go";
    EXPECT_EQ(second.WaitFor(mcCommState).front(), (Msg{mcCommState, {csDeviceFail}}));
    second.Close();

    // A panel process that is killed while connected.
    char tmp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, tmp);
    const std::string notes = std::string(tmp) + "pipeserver_hold_" + f.suffix + ".txt";
    SetEnvironmentVariableA("PIPE_FAKE_PANEL_LOG", notes.c_str());
    PROCESS_INFORMATION held = StartProgram("PipeFakePanel.exe", "/Hold /Suffix:" + f.suffix);
    SetEnvironmentVariableA("PIPE_FAKE_PANEL_LOG", nullptr);
    ASSERT_NE(held.hProcess, nullptr);
    const bool served = WaitUntil([&] { return ReadBytes(notes).find("served") != std::string::npos; });
    TerminateProcess(held.hProcess, 9);
    WaitForSingleObject(held.hProcess, 10000);
    CloseHandle(held.hThread);
    CloseHandle(held.hProcess);
    DeleteFileA(notes.c_str());
    ASSERT_TRUE(served);

    PanelClient third;
    ASSERT_TRUE(third.Open(f.suffix, 10000));
    EXPECT_EQ(third.WaitFor(mcCommState).front(), (Msg{mcCommState, {csDeviceFail}}));
    ASSERT_TRUE(third.Send(mcReload, {rkCommands}));
    EXPECT_TRUE(third.WaitReceived([](const auto& in) { return Ends(in, CommandsReloaded); }));
}

TEST(PulvikPipe, APanelThatStopsReadingDoesNotHoldTheMonitor) {
    Linked l("psStuck");
    ASSERT_TRUE(l.Up());
    auto& [f, mon, panel] = l;
    panel.SetReading(false);
    // Each request makes a log record, and each record goes to the panel.
    const int n = 12;
    for (int i = 0; i < n; ++i) ASSERT_TRUE(panel.Send(mcReload, {rkEvents}));
    ASSERT_TRUE(panel.Send(mcReload, {rkCommands}));
    ASSERT_TRUE(WaitUntil([&] { return f.LogHas(2 + n + 1); }, 30000));
    EXPECT_EQ(f.LogTexts().back(), CommandsReloaded);

    mon.Close();
    ASSERT_TRUE(mon.Ended(30000));
    EXPECT_EQ(mon.ExitCode(), 0u);
    const std::vector<std::string> log = f.LogTexts();
    ASSERT_EQ(log.size(), 2u + n + 1 + 3);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"Завершение работы...", "Выход.", ""}));
}

TEST(PulvikPipe, StoppingWithAPanelConnectedAsksItToCloseAndWaitsForItBeforeTheExitEvents) {
    Linked l("psStop");
    ASSERT_TRUE(l.Up());
    auto& [f, mon, panel] = l;

    mon.Close();
    EXPECT_EQ(panel.WaitFor(mcClose).back(), (Msg{mcClose, {1}}));
    Sleep(300);
    EXPECT_FALSE(mon.Ended(0)) << "it waits for the panel";
    EXPECT_EQ(f.LogTexts(), (std::vector<std::string>{Started, NotFound}));

    panel.Close();
    ASSERT_TRUE(mon.Ended(20000));
    EXPECT_EQ(mon.ExitCode(), 0u);
    EXPECT_EQ(f.LogTexts(), (std::vector<std::string>{Started, NotFound, "Завершение работы...", "Выход.", ""}));
    EXPECT_EQ(Outline(panel.Received()), (std::vector<std::string>{"12/1=2", "14/1=1"}));
}

// A client that holds the pipe and neither reads nor closes its end delays
// "Завершить" (and so the end of the session and a power-off) by two seconds
// at most.
TEST(PulvikPipe, AClientThatHoldsOnDelaysTheEndByTheBoundOnly) {
    Linked l("psHold");
    ASSERT_TRUE(l.Up());
    auto& [f, mon, panel] = l;
    panel.SetReading(false);

    mon.Post(WM_COMMAND, cmExit);  // the tray menu's "Завершить"
    ASSERT_TRUE(mon.Ended(15000)) << "the client still holds its end";
    EXPECT_EQ(mon.ExitCode(), 0u);
    EXPECT_EQ(f.LogTexts(), (std::vector<std::string>{Started, NotFound, "Завершение работы...", "Выход.", ""}));
    EXPECT_TRUE(panel.IsOpen());
}

// The monitor object's pipe server in this process, with a panel of our own
// on a thread: the link state and the UPS's answers come from test seams.
// Ticks go through the window procedure as the pipe timer's would.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "shared/UPS_Files.h"
#include "tests/common/PipeTestUtil.h"
#include "tests/common/TestMon.h"

namespace {

template <class T> Bytes Raw(const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    return Bytes(p, p + sizeof v);
}

struct ExecuteCall {
    TCommandCode code;
    Bytes data;
    uint32_t outSize;
};

class TPipeMon : public TTestMon {
public:
    using TTestMon::TTestMon;

    // What the UPS does with a command: answer bytes, or nullopt for none.
    std::function<bool(TPipeMon&, Bytes& answer)> OnExecute;
    std::vector<ExecuteCall> Calls;
    bool Execute(TCommandCode Code, const void* Data, uint32_t DataLen, void* OutBuf, uint32_t OutSize,
                 uint32_t* OutCount) override {
        const auto* d = static_cast<const uint8_t*>(Data);
        Calls.push_back({Code, DataLen ? Bytes(d, d + DataLen) : Bytes{}, OutSize});
        Bytes answer;
        const bool ok = OnExecute && OnExecute(*this, answer);
        if (ok) {
            std::memcpy(OutBuf, answer.data(), answer.size());
            if (OutCount) *OutCount = static_cast<uint32_t>(answer.size());
        }
        return ok;
    }

    void Tick() { SendMessageA(Window(), WM_TIMER, tmPipe, 0); }
    bool DialogConnected() const { return FDialogConnected; }
    bool EventsSuspended() const { return FEventsSuspended; }
    HMENU Menu() const { return FMenu.Get(); }
    // The monitor holds the menu from now on, as its own; the one it held goes.
    void SetMenuForTest(HMENU m) { FMenu.Reset(m); }
    void SetSuffixForTest(const std::string& s) { FSuffix = s; }
    void GoOnline(const TUPSInfoRec& info, const TStatusRec& status) {
        FCommState = csOnline;
        SetDeviceInfo(" Maker ", "Model", "SN-1");
        FUPSInfo = info;
        FStatus = status;
    }
    const TDeviceInfoRec& DeviceInfo() const { return FDeviceInfo; }
};

// A started monitor object (pipe, log, timers) without the main loop; the
// test plays the loop's part.
struct Served {
    MonitorFolder f;
    TPipeMon m;
    PanelClient panel;
    std::size_t seen = 0;  // messages before the last fence

    explicit Served(const char* tag) : f(tag), m(f.suffix) {
        EXPECT_TRUE(m.Init(false));
        m.SetInterval(3600000);  // no poll tick of its own while a test runs
        // The test ticks; a tick's share of time is no limit here, however
        // slow the machine, so each takes every request waiting.
        m.SetSignalCheckInterval(3600000);
        m.StartTimers(false);
    }
    ~Served() {
        panel.Close();
        m.StopTimers();
        m.Deinit(false);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void Connect() {
        ASSERT_TRUE(panel.Open(f.suffix, 5000));
        m.Tick();
        ASSERT_TRUE(m.DialogConnected());
    }
    // What the monitor has sent since the last fence; the fence is a message
    // it sends last, so nothing sent before it can still be on its way.
    std::vector<Msg> Fenced() {
        m.CloseDialog(false);
        const std::size_t from = seen;
        EXPECT_TRUE(panel.WaitReceived([from](const std::vector<Msg>& in) {
            for (std::size_t i = from; i < in.size(); ++i)
                if (in[i] == Msg{mcClose, {0}}) return true;
            return false;
        }));
        std::vector<Msg> in = panel.Received();
        std::vector<Msg> out;
        for (std::size_t i = from; i < in.size(); ++i) {
            if (in[i] == Msg{mcClose, {0}}) {
                seen = i + 1;
                break;
            }
            out.push_back(in[i]);
        }
        return out;
    }
    std::vector<std::string> LogTexts() { return Texts(ParseLog(ReadBytes(m.LogFile()))); }
};

// Takes the kicked poll ticks out of the queue; true when there was one.
bool PollKicked(HWND wnd) {
    bool kicked = false;
    MSG msg;
    while (PeekMessageA(&msg, wnd, WM_TIMER, WM_TIMER, PM_REMOVE))
        if (msg.wParam == tmPoll) kicked = true;
    return kicked;
}

// The tray menu's second item, as the pipe server sees it; the tray's own
// menu when there is one, else a stand-in made here, which the monitor holds
// (and destroys) until the item ends.
struct MenuItem {
    TPipeMon& m;
    bool own = false;
    explicit MenuItem(TPipeMon& mon) : m(mon) {
        if (m.Menu()) return;
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING | MF_GRAYED, cmCloseDialog, "close");
        m.SetMenuForTest(menu);
        own = true;
    }
    ~MenuItem() {
        if (own) m.SetMenuForTest(nullptr);
    }
    bool Enabled() const { return !(GetMenuState(m.Menu(), cmCloseDialog, MF_BYCOMMAND) & MF_GRAYED); }
};

const std::string Missed = "Не удалось отправить сигнал интерфейсному модулю, вероятно окно было закрыто.";

}  // namespace

TEST(PipeServer, ConnectNotificationFollowsTheLinkStateAndEachPanelGetsItAfresh) {
    TUPSInfoRec info{3, 1, 220, 50, 1000};
    TStatusRec status{};
    status.FInpVoltage = 229.5f;
    status.FCharge = 100;
    status.FFlags = FlagBit(sfAVR);
    for (TCommState state : {csOnline, csOffline, csDeviceFail}) {
        SCOPED_TRACE(int(state));
        Served s("notify");
        MenuItem item(s.m);
        s.m.SetCommStateForTest(state);
        if (state == csOnline) s.m.GoOnline(info, status);
        EXPECT_FALSE(item.Enabled());

        s.Connect();
        EXPECT_TRUE(item.Enabled());
        std::vector<Msg> expected{{mcCommState, {uint8_t(state)}}};
        if (state == csOnline) {
            expected.push_back({mcDeviceInfo, Raw(s.m.DeviceInfo())});
            expected.push_back({mcUPSInfo, Raw(info)});
            expected.push_back({mcStatus, Raw(status)});
        }
        EXPECT_EQ(s.Fenced(), expected) << Describe(s.panel.Received());

        // The panel goes; the next tick frees the pipe and the next panel
        // is told the same again.
        s.panel.Close();
        s.m.Tick();
        EXPECT_FALSE(s.m.DialogConnected());
        EXPECT_FALSE(item.Enabled());
        s.seen = 0;
        s.Connect();
        EXPECT_EQ(s.Fenced(), expected);
        EXPECT_EQ(s.LogTexts(), (std::vector<std::string>{})) << "a connect leaves no record";
    }
}

// While no panel runs the pipe tick only waits for one: the main loop's
// fetch takes the connect, which brings the tick that serves the panel (the
// pipe's own period is an hour here).
TEST(PipeServer, APanelIsNoticedByItsConnectWhileTheTickWaitsForOne) {
    Served s("idlepipe");
    const DWORD thread = GetCurrentThreadId();
    for (uint8_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(int(round));
        s.m.Tick();
        EXPECT_FALSE(s.m.DialogConnected());
        ASSERT_TRUE(s.panel.Open(s.f.suffix, 5000));
        // Should nothing come, a message after 15 s ends the fetch.
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread watchdog([&] {
            if (WaitForSingleObject(done, 15000) == WAIT_TIMEOUT) PostThreadMessageW(thread, WM_NULL, 0, 0);
        });
        const DWORD start = GetTickCount();
        MSG msg;
        while (!s.m.DialogConnected() && GetTickCount() - start < 15000 && s.m.FetchMessage(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        SetEvent(done);
        watchdog.join();
        CloseHandle(done);
        EXPECT_TRUE(s.m.DialogConnected());
        EXPECT_FALSE(s.panel.WaitFor(mcCommState).empty());
        // Served at the pipe's period again from here on.
        ASSERT_TRUE(s.panel.Send(mcSuspendEvents, {uint8_t(1 - round)}));
        s.m.Tick();
        EXPECT_EQ(s.m.EventsSuspended(), round == 0);
        s.panel.Close();
        s.m.Tick();
        EXPECT_FALSE(s.m.DialogConnected());
    }
    s.m.Tick();  // waiting for a panel again when the pipe is closed
}

TEST(PipeServer, RequestsSentRightAfterConnectingWaitForTheNextTickAndKeepTheirOrder) {
    Served s("order");
    ASSERT_TRUE(s.panel.Open(s.f.suffix, 5000));
    ASSERT_TRUE(s.panel.Send(mcReload, {rkCommands}));
    ASSERT_TRUE(s.panel.Send(mcSuspendEvents, {1}));
    ASSERT_TRUE(s.panel.Send(mcReload, {rkEvents}));

    s.m.Tick();
    EXPECT_TRUE(s.m.DialogConnected());
    EXPECT_FALSE(s.m.EventsSuspended()) << "nothing read in the tick that saw the connect";
    EXPECT_TRUE(s.LogTexts().empty());

    s.m.Tick();
    EXPECT_TRUE(s.m.EventsSuspended());
    EXPECT_EQ(s.LogTexts(), (std::vector<std::string>{"Применение настроек команд.", "Применение настроек событий."}));
    EXPECT_EQ(Outline(s.Fenced()), (std::vector<std::string>{"12/1=2", "log:Применение настроек команд.",
                                                             "log:Применение настроек событий."}));
}

TEST(PipeServer, CommandRunsWithItsDataAndIsAnswered) {
    Bytes full(256);
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(i * 3);
    struct Case {
        const char* what;
        Bytes request;  // the payload of mcCommand
        bool succeeds;
        Bytes answer;           // what the UPS answers
        std::vector<Msg> sent;  // what the panel gets
    };
    const Case cases[] = {
        {"code and data",
         {ccCustomCommand, 'Q', '1', '\r'},
         true,
         {'(', '2', '2', '0'},
         {{mcAnswer, {'(', '2', '2', '0'}}}},
        {"only the code", {ccTest}, true, {}, {{mcAnswer, {}}}},
        {"a full answer", {ccCustomCommand, 'I'}, true, full, {{mcAnswer, full}}},
        {"the longest data",
         [&] {
             Bytes b{ccCustomCommand};
             b.insert(b.end(), full.begin(), full.end());
             return b;
         }(),
         true,
         {1},
         {{mcAnswer, {1}}}},
        {"no answer", {ccBeepSwitch}, false, {}, {{mcNoAnswer, {}}}},
    };
    Served s("command");
    s.Connect();
    s.Fenced();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.m.Calls.clear();
        s.m.OnExecute = [&c](TPipeMon&, Bytes& answer) {
            answer = c.answer;
            return c.succeeds;
        };
        ASSERT_TRUE(s.panel.Send(mcCommand, c.request));
        s.m.Tick();
        ASSERT_EQ(s.m.Calls.size(), 1u);
        EXPECT_EQ(s.m.Calls[0].code, c.request[0]);
        EXPECT_EQ(s.m.Calls[0].data, Bytes(c.request.begin() + 1, c.request.end()));
        EXPECT_EQ(s.m.Calls[0].outSize, 256u);
        EXPECT_EQ(s.Fenced(), c.sent);
    }
    // An empty payload carries no command: nothing runs, nothing is answered.
    s.m.Calls.clear();
    ASSERT_TRUE(s.panel.Send(mcCommand));
    s.m.Tick();
    EXPECT_TRUE(s.m.Calls.empty());
    EXPECT_TRUE(s.Fenced().empty());
    EXPECT_TRUE(s.LogTexts().empty());
}

TEST(PipeServer, AnAnswerThePanelCannotTakeLeavesAWarning) {
    Served s("missed");
    s.Connect();
    s.m.OnExecute = [&s](TPipeMon&, Bytes& answer) {
        s.panel.Close();  // the panel's window closed while the UPS answered
        answer = {1};
        return true;
    };
    ASSERT_TRUE(s.panel.Send(mcCommand, {ccCustomCommand, 'X'}));
    s.m.Tick();
    const ParsedLog log = ParseLog(ReadBytes(s.m.LogFile()));
    ASSERT_EQ(Texts(log), std::vector<std::string>{Missed});
    EXPECT_EQ(log.records[0].FKind, lkWarning);
    s.m.Tick();
    EXPECT_FALSE(s.m.DialogConnected());
}

TEST(PipeServer, MalformedRequestsAreDroppedAndEachRequestDoesItsOwnThing) {
    Served s("malformed");
    s.Connect();
    s.m.AddLog("before", lkInfo);
    s.Fenced();
    s.m.OnExecute = [](TPipeMon&, Bytes&) { return true; };
    // Each one read at once: the pipe holds only a few hundred bytes.
    for (const auto& m : MalformedRequests()) {
        ASSERT_TRUE(s.panel.Send(m.code, m.payload)) << Describe({m});
        s.m.Tick();
    }
    EXPECT_TRUE(s.m.DialogConnected());
    EXPECT_TRUE(s.m.Calls.empty());
    EXPECT_FALSE(s.m.EventsSuspended());
    EXPECT_FALSE(PollKicked(s.m.Window()));
    EXPECT_EQ(s.LogTexts(), std::vector<std::string>{"before"}) << "neither a record nor a cleared log";
    EXPECT_TRUE(s.Fenced().empty());

    // The same codes with their right payloads.
    for (uint8_t flag : {1, 0, 7}) {
        ASSERT_TRUE(s.panel.Send(mcSuspendEvents, {flag}));
        s.m.Tick();
        EXPECT_EQ(s.m.EventsSuspended(), flag != 0);
    }
    ASSERT_TRUE(s.panel.Send(mcPollNow));
    s.m.Tick();
    EXPECT_TRUE(PollKicked(s.m.Window()));
    ASSERT_TRUE(s.panel.Send(mcTestEvent, {1, 0, 0, 0}));
    ASSERT_TRUE(s.panel.Send(mcClearLog));
    s.m.Tick();
    EXPECT_EQ(ReadBytes(s.m.LogFile()), Header(43, 3, 2));
    s.m.AddLog("after", lkInfo);
    EXPECT_EQ(s.LogTexts(), std::vector<std::string>{"after"}) << "the log stays open after the reset";
}

// Dispatches the poll ticks waiting in the queue, as the loop would; how many.
int RunPollTicks(HWND wnd) {
    int n = 0;
    MSG msg;
    while (PeekMessageA(&msg, wnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        if (msg.wParam == tmPoll) ++n;
        DispatchMessageA(&msg);
    }
    return n;
}

// However a panel sends, the monitor's thread stays its own: poll requests
// leave one poll waiting, a tick takes a bounded number of requests, and an
// empty message, which no panel of ours sends, hides nothing behind it.
TEST(PipeServer, FloodsAreBoundedAndAnEmptyMessageHidesNothing) {
    Served s("flood");
    s.Connect();
    s.Fenced();
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 12; ++i) ASSERT_TRUE(s.panel.Send(mcPollNow));
        s.m.Tick();
        EXPECT_EQ(RunPollTicks(s.m.Window()), 1) << "round " << round;
    }

    const std::string reloaded = "Применение настроек событий.";
    const std::size_t many = 40;
    for (std::size_t i = 0; i < many; ++i) ASSERT_TRUE(s.panel.Send(mcReload, {rkEvents}));
    s.m.Tick();
    const std::size_t first = s.LogTexts().size();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, many) << "one tick takes a share, the rest waits in the pipe";
    for (int i = 0; i < 10 && s.LogTexts().size() < many; ++i) s.m.Tick();
    EXPECT_EQ(s.LogTexts(), std::vector<std::string>(many, reloaded));

    ASSERT_TRUE(s.panel.SendEmpty());
    ASSERT_TRUE(s.panel.Send(mcReload, {rkCommands}));
    s.m.Tick();
    EXPECT_EQ(s.LogTexts().back(), "Применение настроек команд.");
    EXPECT_TRUE(s.m.DialogConnected());
}

TEST(PipeServer, SettingsRoadDropsAnOnlineLinkQuietlyAndReadsTheSettingsAgain) {
    struct Recorder : TObject {
        std::vector<TCommState> states;
        TPipeMon* m = nullptr;
        void Disconnect(TObject*) { states.push_back(m->CommState()); }
    } rec;
    Served s("road");
    rec.m = &s.m;
    s.m.SetOnDisconnect(TNotifyEvent::Of<&Recorder::Disconnect>(&rec));
    s.m.GoOnline(TUPSInfoRec{1, 2, 230, 50, 600}, TStatusRec{});
    s.Connect();
    s.Fenced();
    EXPECT_EQ(s.m.Interval(), 3600000u);
    WriteBytes(s.f.folder + "Pulvik.ini", "[Main]\r\nInterval=3000\r\n");

    ASSERT_TRUE(s.panel.Send(mcReload, {rkOptions}));
    s.m.Tick();

    const ParsedLog log = ParseLog(ReadBytes(s.m.LogFile()));
    ASSERT_EQ(Texts(log), (std::vector<std::string>{"Применение настроек...", "Разрываю связь с UPS...",
                                                    "Загрузка настроек...", "Устройство не найдено."}));
    EXPECT_EQ(log.records[0].FKind, lkInfo);
    EXPECT_EQ(log.records[1].FKind, lkWarning);
    EXPECT_EQ(log.records[2].FKind, lkInfo);
    EXPECT_EQ(rec.states, std::vector<TCommState>{csOffline}) << "told once, after the link was marked offline";
    EXPECT_EQ(s.m.Interval(), 3000u) << "the settings were read again";
    EXPECT_EQ(s.m.CommState(), csDeviceFail);
    // The drop itself is not reported to the panel; the new state is.
    EXPECT_EQ(Outline(s.Fenced()),
              (std::vector<std::string>{"log:Применение настроек...", "log:Разрываю связь с UPS...",
                                        "log:Загрузка настроек...", "12/1=2", "log:Устройство не найдено."}));
}

TEST(PipeServer, ListReloadsLogFirstAndAnOptionsReloadWithoutALoaderIsDropped) {
    Served s("lists");
    s.Connect();
    TEventRec ev{};
    ev.FId = 5;
    TCommandRec cmd{};
    cmd.FId = 9;
    ASSERT_TRUE(RewriteDataFile(s.m.EventsFile(), std::vector<TEventRec>{ev, ev}));
    ASSERT_TRUE(RewriteDataFile(s.m.CommandsFile(), std::vector<TCommandRec>{cmd}));

    ASSERT_TRUE(s.panel.Send(mcReload, {rkEvents}));
    ASSERT_TRUE(s.panel.Send(mcReload, {rkCommands}));
    s.m.SetOnInit(TNotifyEvent{});
    ASSERT_TRUE(s.panel.Send(mcReload, {rkOptions}));
    s.m.Tick();
    EXPECT_EQ(s.m.Events().size(), 2u);
    ASSERT_EQ(s.m.Commands().size(), 1u);
    EXPECT_EQ(s.m.Commands()[0].FId, 9u);
    EXPECT_EQ(s.LogTexts(), (std::vector<std::string>{"Применение настроек событий.", "Применение настроек команд."}));
}

TEST(PipeServer, ShowDialogActivatesAConnectedPanelOrStartsOne) {
    char tmp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, tmp);
    const std::string started = std::string(tmp) + "pipeserver_panel_" + std::to_string(GetCurrentProcessId()) + ".txt";
    SetEnvironmentVariableA("PIPE_FAKE_PANEL_LOG", started.c_str());
    auto startedAs = [&] {
        std::string line;
        WaitUntil([&] { return !(line = ReadBytes(started)).empty(); }, 15000);
        DeleteFileA(started.c_str());
        return line;
    };

    struct BoxSeen {
        int count = 0;
        HWND owner = nullptr;
        std::string text, caption;
        UINT type = 0;
    };
    static BoxSeen box;
    const TMonitorMessageBox saved = MonitorMessageBox;
    MonitorMessageBox = [](HWND owner, const std::string& text, const std::string& caption, UINT type) {
        box = {box.count + 1, owner, text, caption, type};
        return IDOK;
    };

    {
        SCOPED_TRACE("a panel is connected: it is only asked to come forward");
        Served s("show");
        s.m.SetDialogName("PipeFakePanel.exe");
        s.Connect();
        s.Fenced();
        s.m.ShowDialog();
        EXPECT_EQ(s.Fenced(), (std::vector<Msg>{{mcActivate, {}}}));
        Sleep(200);
        EXPECT_FALSE(FileThere(started)) << "no panel started";
    }
    {
        SCOPED_TRACE("none connected: started with the quoted suffix");
        MonitorFolder f("show");
        TPipeMon m(f.suffix);
        m.SetDialogName("PipeFakePanel.exe");
        m.ShowDialog();
        EXPECT_EQ(startedAs(), "\"PipeFakePanel.exe\" /Suffix:\"" + f.suffix + "\"\n");
        m.SetSuffixForTest("");
        m.ShowDialog();
        EXPECT_EQ(startedAs(), "\"PipeFakePanel.exe\"\n");
        EXPECT_EQ(box.count, 0);

        m.SetDialogName("NoSuchPanel.exe");
        m.ShowDialog();
        EXPECT_EQ(box.count, 1);
        EXPECT_EQ(box.owner, m.Window());
        EXPECT_EQ(box.text,
                  "Не удалось загрузить интерфейсный модуль, файл \"NoSuchPanel.exe\" поврежден или отсутствует.");
        EXPECT_EQ(box.caption, "Ошибка");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR | MB_SYSTEMMODAL));
    }
    MonitorMessageBox = saved;
    SetEnvironmentVariableA("PIPE_FAKE_PANEL_LOG", nullptr);
}

TEST(PipeServer, CloseDialogAsksAndWaitsOnlyWhenTold) {
    Served s("close");
    MenuItem item(s.m);
    s.Connect();
    s.Fenced();
    // Without waiting: the panel is asked to close its window and stays.
    s.m.CloseDialog(false);
    EXPECT_TRUE(s.m.DialogConnected());
    EXPECT_EQ(s.panel.WaitFor(mcClose).back(), (Msg{mcClose, {0}}));

    s.panel.OnMessage = [](const Msg& m) { return m.code == mcClose && m.payload == Bytes{1}; };
    s.m.CloseDialog(true);
    EXPECT_FALSE(s.m.DialogConnected());
    EXPECT_FALSE(item.Enabled());
    EXPECT_EQ(s.panel.Received().back(), (Msg{mcClose, {1}}));
    EXPECT_FALSE(s.m.Terminated());

    // Nobody to ask: nothing is sent and nothing waited for.
    s.m.CloseDialog(true);
    EXPECT_FALSE(s.m.DialogConnected());
}

// A panel that neither reads nor closes its end (or a program that holds the
// pipe) cannot hold the stop: it is cut off after two seconds.
TEST(PipeServer, APanelThatHoldsOnIsCutOffAfterTwoSeconds) {
    Served s("hold");
    MenuItem item(s.m);
    s.Connect();
    s.Fenced();
    s.panel.SetReading(false);
    const DWORD start = GetTickCount();
    s.m.CloseDialog(true);
    const DWORD took = GetTickCount() - start;
    EXPECT_GE(took, 1900u) << "the panel had its time to go";
    EXPECT_LT(took, 10000u);
    EXPECT_FALSE(s.m.DialogConnected());
    EXPECT_FALSE(item.Enabled());
    s.panel.SetReading(true);
    EXPECT_TRUE(s.panel.WaitReceived([&](const std::vector<Msg>&) { return s.panel.Broken(); }))
        << "its end was cut off";
}

// The system ending its session while a panel's command waits for the UPS:
// the stop comes inside the pipe tick, so no tick can notice the panel go,
// and the wait must still end.
TEST(PipeServer, AStopDuringAPanelsCommandStillWaitsThePanelOut) {
    Served s("nested");
    s.Connect();
    s.panel.OnMessage = [](const Msg& m) { return m.code == mcClose && m.payload == Bytes{1}; };
    LRESULT answer = -1;
    s.m.OnExecute = [&answer](TPipeMon& m, Bytes&) {
        answer = SendMessageA(m.Window(), WM_QUERYENDSESSION, 0, 0);
        return false;
    };
    ASSERT_TRUE(s.panel.Send(mcCommand, {ccTest}));
    s.m.Tick();
    EXPECT_EQ(answer, TRUE);
    EXPECT_FALSE(s.m.DialogConnected());
    EXPECT_EQ(s.panel.Received().back(), (Msg{mcClose, {1}}));
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the stop went on to end the loop";
    EXPECT_EQ(s.LogTexts(), std::vector<std::string>{Missed}) << "the answer found no panel";
}

TEST(PipeServer, SendsAfterTheServerIsClosedFailWithoutTouchingThePipe) {
    Served s("closed");
    s.Connect();
    s.Fenced();
    s.m.ClosePipeServer();
    EXPECT_FALSE(s.m.DialogConnected());
    ASSERT_TRUE(s.panel.WaitReceived([&](const std::vector<Msg>&) { return s.panel.Broken(); }));

    // A new pipe of the same name in this process may get the old handle's
    // value; the monitor must not write to it.
    TPipeEndpoint other, client;
    ASSERT_TRUE(PipeCreateServer(other, PipeName(s.f.suffix)));
    ASSERT_TRUE(PipeListen(other));
    ASSERT_TRUE(PipeOpenClient(client, PipeName(s.f.suffix)));
    const uint8_t state = csOnline;
    EXPECT_FALSE(s.m.SendToDialog(mcCommState, &state, 1));
    s.m.AddLog("", lkSeparator);
    s.m.Tick();
    bool waiting = true;
    uint32_t len = 0;
    EXPECT_TRUE(MsgPeek(client, waiting, len));
    EXPECT_FALSE(waiting) << "nothing reached the other pipe";
    EXPECT_EQ(s.LogTexts(), std::vector<std::string>{""});
}

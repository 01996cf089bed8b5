// Life cycle, main loop, fatal-error path, timers and the wait primitives of
// the monitor object, run in this process.
#include <gtest/gtest.h>

#include <objbase.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/Thread.h"
#include "monitor/UPS_ObjPure.h"
#include "tests/common/TestMon.h"

namespace {

struct BoxSeen {
    int count = 0;
    std::string text, caption;
    UINT type = 0;
    bool pollBusy = true;  // the poll timer's busy flag while the box was up
};
BoxSeen gBox;
TTestMon* gBoxMon = nullptr;

int FakeBox(HWND, const std::string& text, const std::string& caption, UINT type) {
    ++gBox.count;
    gBox.text = text;
    gBox.caption = caption;
    gBox.type = type;
    if (gBoxMon) gBox.pollBusy = gBoxMon->Slot(tmPoll).Busy;
    return IDOK;
}

struct BoxHook {
    TMonitorMessageBox saved = MonitorMessageBox;
    explicit BoxHook(TTestMon* m) {
        gBox = BoxSeen{};
        gBoxMon = m;
        MonitorMessageBox = FakeBox;
    }
    ~BoxHook() {
        MonitorMessageBox = saved;
        gBoxMon = nullptr;
    }
};

// The identification step asks GetOpened with the timers still stopped; from
// the poll on they run.  The test kicks one poll from the identification
// step and then does whatever `inPoll` says inside that poll; `polls` counts
// every look at the device while the timers run.
void PollOnce(TTestMon& m, std::function<void(TTestMon&)> inPoll, int* polls) {
    m.OnGetOpened = [inPoll, polls](TTestMon& self) {
        if (!self.PollTimerRuns()) {
            self.KickTimer(tmPoll);
            return false;
        }
        if (++*polls == 1) inPoll(self);
        return false;
    };
}

struct Recorder : TObject {
    std::vector<std::string> calls;
    TTestMon* mon = nullptr;
    void Disconnect(TObject*) { calls.push_back("disconnect:" + std::to_string(mon->CommState())); }
};

}  // namespace

TEST(Loop, ALibraryRunTimeErrorTakesTheFatalPathToo) {
    MonitorFolder f("stdex");
    TTestMon m(f.suffix);
    BoxHook hook(&m);
    int polls = 0;
    PollOnce(
        m, [](TTestMon&) { (void)std::vector<int>().at(3); }, &polls);
    m.Run();
    EXPECT_EQ(gBox.count, 1);
    EXPECT_EQ(gBox.text.rfind("Произошла фатальная ошибка: \"", 0), 0u) << gBox.text;
    EXPECT_EQ(Texts(ParseLog(ReadBytes(m.LogFile()))).back(), "");
    EXPECT_EQ(Texts(ParseLog(ReadBytes(m.LogFile()))).size(), 6u);
}

TEST(Loop, AnExceptionInATimerHandlerEndsThroughTheFatalBoxAndTheFullExitSequence) {
    MonitorFolder f("fatal");
    TTestMon m(f.suffix);
    BoxHook hook(&m);
    Recorder rec;
    rec.mon = &m;
    m.SetOnDisconnect(TNotifyEvent::Of<&Recorder::Disconnect>(&rec));
    int polls = 0;
    PollOnce(
        m, [](TTestMon&) { throw ERangeError(); }, &polls);

    m.Run();

    EXPECT_EQ(polls, 1);
    EXPECT_EQ(gBox.count, 1);
    EXPECT_EQ(gBox.caption, "Ravek");
    EXPECT_EQ(gBox.text,
              "Произошла фатальная ошибка: \"Range check error\"\r\rДальнейшая работа программы невозможна.");
    EXPECT_EQ(gBox.type, static_cast<UINT>(MB_ICONERROR | MB_SYSTEMMODAL));
    EXPECT_FALSE(gBox.pollBusy) << "the busy flag is cleared on the way out";
    EXPECT_EQ(rec.calls, std::vector<std::string>{"disconnect:1"});
    EXPECT_TRUE(m.Terminated());

    const ParsedLog log = ParseLog(ReadBytes(m.LogFile()));
    ASSERT_TRUE(log.valid) << log.problem;
    const std::vector<std::string> expected{
        "Запуск...", "Устройство не найдено.", "Фатальная ошибка!", "Завершение работы...", "Выход.", ""};
    EXPECT_EQ(Texts(log), expected);
    ASSERT_EQ(log.records.size(), expected.size());
    EXPECT_EQ(log.records[2].FKind, lkError);
    EXPECT_EQ(log.records.back().FKind, lkSeparator);
    EXPECT_EQ(SourceOf(log.records[0]), "(не найдено)");
}

TEST(Loop, AnExceptionOutsideTheExceptionFamilyLeavesRunAfterTheTakeDown) {
    MonitorFolder f("foreign");
    TTestMon m(f.suffix);
    BoxHook hook(&m);
    int polls = 0;
    struct Foreign {};
    PollOnce(
        m, [](TTestMon&) { throw Foreign{}; }, &polls);

    EXPECT_THROW(m.Run(), Foreign);

    EXPECT_EQ(gBox.count, 0);
    const ParsedLog log = ParseLog(ReadBytes(m.LogFile()));
    ASSERT_TRUE(log.valid) << log.problem;
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"Запуск...", "Устройство не найдено.", ""}));
    // The pipe is closed: the suffix can be used again at once.
    TTestMon again(f.suffix);
    int polls2 = 0;
    PollOnce(
        again, [](TTestMon& s) { PostMessageA(s.Window(), WM_CLOSE, 0, 0); }, &polls2);
    again.Run();
    EXPECT_EQ(polls2, 1);
}

TEST(Loop, TicksThatComeWhileTheirHandlerRunsAreDroppedNotQueued) {
    MonitorFolder f("busy");
    TTestMon m(f.suffix);
    int polls = 0;
    PollOnce(
        m,
        [](TTestMon& s) {
            // Ticks of the running poll, of a stopped-and-gone id, and a
            // queue pump inside the handler: none of them runs the poll again.
            for (int i = 0; i < 3; ++i) s.KickTimer(tmPoll);
            PostMessageA(s.Window(), WM_TIMER, 7, 0);
            s.ProcessMessages();
            EXPECT_TRUE(s.Slot(tmPoll).Busy);
            PostMessageA(s.Window(), WM_CLOSE, 0, 0);
        },
        &polls);
    m.Run();
    EXPECT_EQ(polls, 1);
    const ParsedLog log = ParseLog(ReadBytes(m.LogFile()));
    ASSERT_TRUE(log.valid) << log.problem;
    EXPECT_EQ(Texts(log),
              (std::vector<std::string>{"Запуск...", "Устройство не найдено.", "Завершение работы...", "Выход.", ""}));
}

TEST(Loop, CloseEndSessionAndTheExitCommandEachEndTheLoopNormally) {
    struct Case {
        const char* what;
        UINT msg;
        WPARAM wp;
    };
    const Case cases[] = {
        {"WM_CLOSE", WM_CLOSE, 0}, {"WM_QUERYENDSESSION", WM_QUERYENDSESSION, 0}, {"menu Exit", WM_COMMAND, cmExit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorFolder f("stop");
        TTestMon m(f.suffix);
        int polls = 0;
        LRESULT answer = -1;
        PollOnce(
            m, [&](TTestMon& s) { answer = SendMessageA(s.Window(), c.msg, c.wp, 0); }, &polls);
        m.Run();
        EXPECT_EQ(polls, 1);
        if (c.msg == WM_QUERYENDSESSION) {
            EXPECT_EQ(answer, TRUE) << "the system may end";
        }
        EXPECT_EQ(
            Texts(ParseLog(ReadBytes(m.LogFile()))),
            (std::vector<std::string>{"Запуск...", "Устройство не найдено.", "Завершение работы...", "Выход.", ""}));
    }
}

// The shell runs documents and links of the action "run a program" through
// COM: the monitor's thread is a single-threaded apartment while it runs,
// and is left as it was found.
TEST(Loop, TheMonitorsThreadIsASingleThreadedApartmentWhileItRuns) {
    MonitorFolder f("com");
    TTestMon m(f.suffix);
    int polls = 0;
    HRESULT inRun = S_OK;
    PollOnce(
        m,
        [&](TTestMon& s) {
            inRun = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (SUCCEEDED(inRun)) CoUninitialize();
            PostMessageA(s.Window(), WM_CLOSE, 0, 0);
        },
        &polls);
    m.Run();
    EXPECT_EQ(inRun, RPC_E_CHANGED_MODE);
    const HRESULT after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(after, S_OK) << "taken down again at the end";
    if (SUCCEEDED(after)) CoUninitialize();
}

TEST(Loop, ResumeFromSleepReopensAndReportsTheLinkStateAgain) {
    MonitorFolder f("resume");
    TTestMon m(f.suffix);
    int polls = 0;
    PollOnce(
        m,
        [](TTestMon& s) {
            SendMessageA(s.Window(), WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
            SendMessageA(s.Window(), WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
            PostMessageA(s.Window(), WM_CLOSE, 0, 0);
        },
        &polls);
    m.Run();
    EXPECT_EQ(polls, 2) << "the poll, and the identification after the resume";
    EXPECT_EQ(m.Reopened, 1);
    const ParsedLog log = ParseLog(ReadBytes(m.LogFile()));
    ASSERT_TRUE(log.valid) << log.problem;
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"Запуск...", "Устройство не найдено.",
                                                    "Установка связи с UPS после пробуждения системы...",
                                                    "Устройство не найдено.", "Завершение работы...", "Выход.", ""}));
}

TEST(Loop, SecondObjectWithTheSameSuffixDoesNotStart) {
    MonitorFolder f("twice");
    TTestMon first(f.suffix);
    ASSERT_TRUE(first.Init(false));
    {
        TTestMon second(f.suffix);
        EXPECT_FALSE(second.Init(false));
        EXPECT_FALSE(second.LogOpen());
    }
    TTestMon other(f.suffix + "b");
    EXPECT_TRUE(other.Init(false));
    EXPECT_NE(other.Folder(), first.Folder());
    other.Deinit(false);
    RemoveTree(other.Folder());
    first.Deinit(false);
}

TEST(Timers, BusyGuardAcceptsAChangeOnlyOnARunningTimer) {
    MonitorFolder f("timers");
    TTestMon m(f.suffix);
    EXPECT_FALSE(m.SetTimerBusy(tmPoll, true)) << "stopped";
    m.StartTimers(false);
    EXPECT_TRUE(m.SetTimerBusy(tmPoll, true));
    EXPECT_FALSE(m.SetTimerBusy(tmPoll, true));
    EXPECT_TRUE(m.SetTimerBusy(tmPoll, false));
    EXPECT_FALSE(m.SetTimerBusy(tmPoll, false));
    EXPECT_FALSE(m.SetTimerBusy(0, true));
    EXPECT_FALSE(m.SetTimerBusy(4, true));
    EXPECT_TRUE(m.SetTimerBusy(tmStat, true));
    m.RestartTimer(tmStat, 5000);
    EXPECT_TRUE(m.Slot(tmStat).Busy) << "a restart leaves the busy flag alone";
    m.StopTimers();
    EXPECT_FALSE(m.Slot(tmStat).Busy);
    m.RestartTimer(tmPipe, 0);
    EXPECT_EQ(m.Slot(tmPipe).Handle, 0u);
    m.RestartTimer(tmPipe, 300);
    EXPECT_NE(m.Slot(tmPipe).Handle, 0u) << "a restart starts a stopped timer";
    m.StopTimers();
}

TEST(WaitFor, TakesOnlyWakeUpMessagesAndEndsByItsPredicateWithoutAnyHandOver) {
    MonitorFolder f("wait");
    TTestMon m(f.suffix);
    m.PretendRunning();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }

    // Without a waiting wake-up and without Wait: back at once.
    m.WaitFor(nullptr, false, nullptr);

    // Wake-ups are all taken; a timer tick posted meanwhile stays queued.
    m.KickTimer(tmPoll);
    for (int i = 0; i < 3; ++i) PostMessageA(m.Window(), WM_WAKEMAIN, 0, 0);
    m.WaitFor(nullptr, false, nullptr);
    EXPECT_FALSE(PeekMessageA(&msg, m.Window(), WM_WAKEMAIN, WM_WAKEMAIN, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessageA(&msg, m.Window(), WM_TIMER, WM_TIMER, PM_REMOVE));

    // A predicate that turns false by time alone ends the wait though nothing arrives.
    struct Clock : TObject {
        DWORD start = GetTickCount();
        DWORD limit = 150;
        int asked = 0;
        bool Pending(void*) {
            ++asked;
            return GetTickCount() - start < limit;
        }
    } clock;
    m.WaitFor(nullptr, true, TWaitPredicate::Of<&Clock::Pending>(&clock));
    EXPECT_GE(GetTickCount() - clock.start, 150u);
    EXPECT_GT(clock.asked, 1);
    EXPECT_FALSE(m.Terminated());

    // A quit message ends the wait and marks the object terminated.
    PostMessageA(m.Window(), WM_WAKEMAIN, 0, 0);
    PostQuitMessage(0);
    Clock forever;
    forever.limit = 100000;
    m.WaitFor(nullptr, true, TWaitPredicate::Of<&Clock::Pending>(&forever));
    EXPECT_TRUE(m.Terminated());
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    m.PretendStopped();
}

namespace {
struct HookCount : TObject {
    int calls = 0;
    void Woken(TObject*) { ++calls; }
};

// Hands `count` pieces of work to the main thread, one after the other.
struct Feeder : TThread {
    int count;
    std::atomic<int>* done;
    bool* offMain;
    Feeder(int n, std::atomic<int>* d, bool* off) : TThread(true), count(n), done(d), offMain(off) {}
    ~Feeder() override {
        Terminate();
        WaitFor();
    }
    void Execute() override {
        for (int i = 0; i < count; ++i)
            Synchronize([this] {
                if (!IsMainThread()) *offMain = true;
                ++*done;
            });
    }
};
}  // namespace

TEST(WaitFor, RunsTheReadThreadsHandOversOnTheMainThreadThroughTheWakeUpHook) {
    SetMainThread();
    HookCount earlier;
    const TNotifyEvent saved = WakeMainThread;
    WakeMainThread = TNotifyEvent::Of<&HookCount::Woken>(&earlier);
    {
        MonitorFolder f("handover");
        TTestMon m(f.suffix);
        m.PretendRunning();
        std::atomic<int> done{0};
        bool offMain = false;
        struct Until : TObject {
            std::atomic<int>* done;
            bool Pending(void*) { return *done < 5; }
        } until{};
        until.done = &done;
        Feeder feeder(5, &done, &offMain);
        feeder.Start();
        m.WaitFor(nullptr, true, TWaitPredicate::Of<&Until::Pending>(&until));
        // The hook runs on the feeder's thread and may still be busy with the
        // last wake-up when the fifth piece of work is done.
        feeder.WaitFor();
        EXPECT_EQ(done, 5);
        EXPECT_FALSE(offMain);
        EXPECT_EQ(earlier.calls, 5) << "the hook found at construction is called too";
        m.PretendStopped();
    }
    EXPECT_TRUE(WakeMainThread == TNotifyEvent::Of<&HookCount::Woken>(&earlier)) << "put back by the destructor";
    WakeMainThread = saved;
}

namespace {
// A wait with a time limit, as the reply wait has: it tells the wait how
// long it may sleep, and ends early once `want` hand-overs are done.
struct Limited : TObject {
    TTestMon* mon = nullptr;
    DWORD start = GetTickCount();
    DWORD limit = 0;
    std::atomic<int>* done = nullptr;
    int want = 0;
    bool Pending(void*) {
        if (done && *done >= want) return false;
        const DWORD spent = GetTickCount() - start;
        if (spent >= limit) return false;
        mon->AskAgainAfter(limit - spent);
        return true;
    }
};
}  // namespace

// The wait sleeps as long as its predicate allows, so what ends it early has
// to wake it: a hand-over, or a stop request, also one posted together with a
// wake-up, and also while a message the wait leaves alone sits in the queue.
TEST(WaitFor, ALongWaitEndsByItsLimitAStopOrItsHandOversWhateverElseWaits) {
    SetMainThread();
    enum Ending { ByLimit, ByClose, ByCloseWithWake, ByHandOvers, OnTheWayOut };
    for (bool tickWaits : {false, true}) {
        for (Ending ending : {ByLimit, ByClose, ByCloseWithWake, ByHandOvers, OnTheWayOut}) {
            SCOPED_TRACE(testing::Message() << "ending " << ending << (tickWaits ? ", a kicked tick waiting" : ""));
            MonitorFolder f("waitend");
            TTestMon m(f.suffix);
            m.PretendRunning();
            if (ending == OnTheWayOut) m.MarkTerminated();
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            }
            if (tickWaits) m.KickTimer(tmPoll);
            std::atomic<int> done{0};
            Limited wait;
            wait.mon = &m;
            wait.limit = ending == ByLimit || ending == OnTheWayOut ? 150 : 20000;
            if (ending == ByHandOvers) wait.done = &done, wait.want = 5;
            bool offMain = false;
            Feeder feeder(ending == ByHandOvers ? 5 : 0, &done, &offMain);
            std::thread poster([&] {
                Sleep(50);
                if (ending == ByCloseWithWake) PostMessageA(m.Window(), WM_WAKEMAIN, 0, 0);
                if (ending != ByLimit && ending != ByHandOvers) PostMessageA(m.Window(), WM_CLOSE, 0, 0);
            });
            if (ending == ByHandOvers) feeder.Start();
            m.WaitFor(nullptr, true, TWaitPredicate::Of<&Limited::Pending>(&wait));
            const DWORD took = GetTickCount() - wait.start;
            poster.join();
            feeder.WaitFor();
            if (ending == ByLimit || ending == OnTheWayOut)
                EXPECT_GE(took, 150u) << "a stop does not end the wait on the way out";
            else
                EXPECT_LT(took, 10000u) << "ended long before its limit";
            if (ending == ByHandOvers) {
                EXPECT_EQ(done, 5);
            }
            EXPECT_EQ(PeekMessageA(&msg, m.Window(), WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0,
                      ending == ByClose || ending == ByCloseWithWake || ending == OnTheWayOut)
                << "a close request stays for the loop";
            EXPECT_EQ(PeekMessageA(&msg, m.Window(), WM_TIMER, WM_TIMER, PM_REMOVE) != 0, tickWaits)
                << "the kicked tick stays queued";
            if (ending != OnTheWayOut) {
                EXPECT_FALSE(m.Terminated());
            }
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            }
            m.PretendStopped();
        }
    }
}

// Hand-overs that come while the wait looks through the queue for a stop
// (a message it leaves alone sits there) must still wake it: a missed one
// would keep the wait asleep to its limit.
TEST(WaitFor, NoHandOverIsMissedWhileTheWaitLooksForAStop) {
    SetMainThread();
    MonitorFolder f("waitrace");
    TTestMon m(f.suffix);
    m.PretendRunning();
    MSG msg;
    for (int round = 0; round < 60; ++round) {
        m.KickTimer(tmPoll);
        std::atomic<int> done{0};
        bool offMain = false;
        Limited wait;
        wait.mon = &m;
        wait.limit = 20000;
        wait.done = &done;
        wait.want = 3;
        Feeder feeder(3, &done, &offMain);
        feeder.Start();
        m.WaitFor(nullptr, true, TWaitPredicate::Of<&Limited::Pending>(&wait));
        feeder.WaitFor();
        ASSERT_LT(GetTickCount() - wait.start, 10000u) << "round " << round;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    m.PretendStopped();
}

TEST(Loop, ProcessMessagesStopsAtTheQuitMessageAndSwallowsAHandlersException) {
    MonitorFolder f("pm");
    TTestMon m(f.suffix);
    m.PretendRunning();
    m.StartTimers(false);
    m.OnGetOpened = [](TTestMon&) -> bool { throw ERangeError(); };
    m.KickTimer(tmPoll);
    m.ProcessMessages();
    EXPECT_TRUE(m.Terminated()) << "an exception in a handler marks the object terminated";
    EXPECT_FALSE(m.Slot(tmPoll).Busy);
    m.StopTimers();
    m.PretendStopped();
}

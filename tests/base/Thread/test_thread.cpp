/*
 * Tests the thread class and its hand-over of work to the main thread. Synchronize from another
 * thread queues the work, calls the WakeMainThread hook with the thread as sender, and returns
 * only after the main thread has run the work through CheckSynchronize; an exception of the work
 * is raised in the thread. The fixture marks the test thread as main, installs a recorder as the
 * hook and drains queued work at the end. The tests cover waits, stopping a thread blocked in a
 * hand-over, many threads at once and a failing hook.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/SysUtils.h"
#include "base/Thread.h"

namespace {

using namespace std::chrono_literals;

// A thread whose body is given as a lambda; Hand exposes Synchronize.
class TLambdaThread : public TThread {
public:
    explicit TLambdaThread(std::function<void(TLambdaThread&)> body) : TThread(true), FBody(std::move(body)) {}
    // Terminate then WaitFor, so a thread still running when a test ends is stopped and joined
    // before its body, which captures the test's locals, is destroyed.
    ~TLambdaThread() override {
        Terminate();
        WaitFor();
    }
    void Hand(const std::function<void()>& work) { Synchronize(work); }

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(TLambdaThread&)> FBody;
};

// Counts the wake-up calls and remembers the last sender.
struct WakeRecorder : TObject {
    std::atomic<int> calls{0};
    std::atomic<TObject*> sender{nullptr};
    void Wake(TObject* s) {
        sender = s;
        ++calls;
    }
};

void FailingWake(TObject*) { throw Exception("no window"); }

class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        // Marks the test thread as the main one, so hand-overs from other threads queue while
        // those made here run at once.
        SetMainThread();
        WakeMainThread = TNotifyEvent::Of<&WakeRecorder::Wake>(&wake);
    }
    void TearDown() override {
        WakeMainThread = nullptr;
        // Runs anything still queued, without waiting, so no work queued by one test is left for
        // the next.
        while (CheckSynchronize(0)) {
        }
    }
    // Serves hand-overs until the thread has ended.
    static void ServeUntilFinished(TThread& t) {
        while (!t.Finished()) CheckSynchronize(20);
    }
    // Receives the wake-up calls of the fixture's tests; each Synchronize from another thread
    // counts one call.
    WakeRecorder wake;
};

TEST_F(HandOver, RunsOnTheMainThreadWhileTheThreadWaits) {
    constexpr int Count = 5;
    std::vector<bool> ranOnMain;
    std::atomic<int> doneSeenByThread{0};
    TLambdaThread t([&](TLambdaThread& self) {
        for (int i = 0; i < Count; ++i) {
            bool done = false;
            // done is a local of the thread written by the main thread inside the work; finding it
            // true after Hand returns shows the thread waited for the work to finish.
            self.Hand([&] {
                ranOnMain.push_back(IsMainThread());
                done = true;
            });
            // Synchronize returned: the work has run to its end.
            if (done) ++doneSeenByThread;
        }
    });
    t.Start();
    ServeUntilFinished(t);
    EXPECT_EQ(ranOnMain, std::vector<bool>(Count, true));
    EXPECT_EQ(doneSeenByThread, Count);
    EXPECT_EQ(wake.calls, Count);  // one wake-up per hand-over
    EXPECT_EQ(wake.sender, &t);
    EXPECT_FALSE(t.FatalException());
}

TEST_F(HandOver, ExceptionOfTheWorkIsRaisedInTheThread) {
    std::string caught;
    TLambdaThread t([&](TLambdaThread& self) {
        try {
            // The EConvertError thrown on the main thread is caught here, in the thread, with its
            // message, while serving on the main thread must not throw.
            self.Hand([] { throw EConvertError("bad value"); });
        } catch (const EConvertError& e) {
            caught = e.Message();
        }
    });
    t.Start();
    EXPECT_NO_THROW(ServeUntilFinished(t));
    EXPECT_EQ(caught, "bad value");
}

TEST_F(HandOver, FromTheMainThreadRunsAtOnce) {
    TLambdaThread t([](TLambdaThread&) {});
    bool ran = false;
    // From the main thread the work runs inline, the hook is not called, and an exception goes
    // straight to the caller.
    t.Hand([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(wake.calls, 0);
    EXPECT_THROW(t.Hand([] { throw ERangeError(); }), ERangeError);
}

TEST_F(HandOver, CheckSynchronizeWaitsForWork) {
    EXPECT_FALSE(CheckSynchronize(0));
    const auto start = std::chrono::steady_clock::now();
    // With nothing queued the call waits out its 150 ms and returns false; the check allows 140
    // ms.
    EXPECT_FALSE(CheckSynchronize(150));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);

    // Work that comes during the wait is run by that same call.
    bool ran = false;
    TLambdaThread t([&](TLambdaThread& self) {
        std::this_thread::sleep_for(30ms);
        self.Hand([&] { ran = true; });
    });
    t.Start();
    // The thread hands over after about 30 ms, well inside the 60-second wait, and this one call
    // wakes, runs the work and returns true.
    EXPECT_TRUE(CheckSynchronize(60000));
    EXPECT_TRUE(ran);
}

TEST_F(HandOver, OffTheMainThreadCheckSynchronizeRunsNothing) {
    bool offMainRan = true;
    // offMainRan starts true, so a false can only come from CheckSynchronize refusing to run
    // anything off the main thread.
    TLambdaThread t([&](TLambdaThread&) { offMainRan = CheckSynchronize(0); });
    t.Start();
    t.WaitFor();
    EXPECT_FALSE(offMainRan);
}

// The way a reader thread is stopped: ask, then wait while it may be blocked
// in a hand-over that nobody has served yet.
TEST_F(HandOver, StoppingAThreadBlockedInAHandOverCompletes) {
    std::atomic<int> served{0};
    auto body = [&](TLambdaThread& self) {
        while (!self.Terminated()) self.Hand([&] { ++served; });
    };
    {
        TLambdaThread t(body);
        t.Start();
        while (wake.calls == 0) std::this_thread::sleep_for(1ms);
        // The thread has queued a hand-over by now; WaitFor on the main thread must serve it, or
        // the thread would never get back to check Terminated.
        t.Terminate();
        t.WaitFor();  // serves the pending hand-over
        EXPECT_TRUE(t.Finished());
        EXPECT_GE(served, 1);
    }
    served = 0;
    wake.calls = 0;
    {
        // The second case stops the thread through its destructor alone while a queued hand-over
        // is still unserved.
        auto t = std::make_unique<TLambdaThread>(body);
        t->Start();
        while (served < 3) CheckSynchronize(20);
        // One more queued and not yet served.
        while (wake.calls <= served) std::this_thread::sleep_for(1ms);
        t.reset();  // the destructor alone must also get through
    }
}

TEST_F(HandOver, WaitingFromInsideTheThreadsOwnHandOverRaises) {
    TLambdaThread* self = nullptr;
    std::string error;
    TLambdaThread t([&](TLambdaThread& me) {
        me.Hand([&] {
            try {
                // The thread is blocked in this very hand-over, so waiting on it from here raises
                // an Exception instead of never returning.
                self->WaitFor();
            } catch (const Exception& e) {
                error = e.Message();
            }
        });
    });
    self = &t;
    t.Start();
    ServeUntilFinished(t);
    EXPECT_FALSE(error.empty());
}

TEST_F(HandOver, ManyThreadsAreServedOneAtATime) {
    constexpr int Threads = 4, Each = 100;
    int counter = 0;  // only ever touched on the main thread
    std::vector<std::unique_ptr<TLambdaThread>> threads;
    for (int i = 0; i < Threads; ++i) {
        threads.push_back(std::make_unique<TLambdaThread>([&](TLambdaThread& self) {
            for (int k = 0; k < Each; ++k) self.Hand([&] { ++counter; });
        }));
        threads.back()->Start();
    }
    for (auto& t : threads) ServeUntilFinished(*t);
    // The counter is a plain int touched by 400 pieces of work, so reaching exactly 400 relies on
    // the main thread running them one at a time.
    EXPECT_EQ(counter, Threads * Each);
    EXPECT_EQ(wake.calls, Threads * Each);
}

TEST_F(HandOver, AFailingWakeUpHookWithdrawsTheWork) {
    // The hook throws, so Synchronize must take its work back out of the queue and raise the
    // hook's exception in the thread.
    WakeMainThread = TNotifyEvent::Of<&FailingWake>();
    std::string caught;
    TLambdaThread t([&](TLambdaThread& self) {
        try {
            self.Hand([] {});
        } catch (const Exception& e) {
            caught = e.Message();
        }
    });
    t.Start();
    t.WaitFor();
    EXPECT_EQ(caught, "no window");
    EXPECT_FALSE(CheckSynchronize(0));  // nothing left that points into the ended thread
}

TEST(Thread, LifeCycle) {
    // A thread never started is neither started nor finished.
    TLambdaThread never([](TLambdaThread&) {});
    EXPECT_FALSE(never.Started());
    never.WaitFor();  // returns at once
    EXPECT_FALSE(never.Finished());

    TLambdaThread t([](TLambdaThread&) { throw std::runtime_error("body failed"); });
    t.Start();
    // A second Start raises; the body's exception does not escape the thread but is kept as
    // FatalException and can be rethrown.
    EXPECT_THROW(t.Start(), Exception);
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
    ASSERT_TRUE(t.FatalException());
    EXPECT_THROW(std::rethrow_exception(t.FatalException()), std::runtime_error);

    TLambdaThread idle([](TLambdaThread& self) {
        while (!self.Terminated()) std::this_thread::sleep_for(1ms);
    });
    idle.Start();
    EXPECT_FALSE(idle.Terminated());
    // Terminate only sets the flag the body polls; the body ends itself once it sees it.
    idle.Terminate();
    idle.WaitFor();
    EXPECT_TRUE(idle.Terminated());
    EXPECT_TRUE(idle.Finished());
}

}  // namespace

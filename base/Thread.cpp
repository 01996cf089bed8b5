#include "base/Thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/SysUtils.h"

#ifdef _WIN32
#include <windows.h>
#endif

TNotifyEvent WakeMainThread;

namespace {

#ifdef _WIN32
// This toolchain's std::mutex and std::condition_variable go through its
// POSIX-thread layer, whose waits are kernel semaphores: under Wine every
// hand-over then costs round trips to the server on both threads.  The
// platform's slim lock and condition variable wait inside the process.
class TLock {
public:
    void lock() { AcquireSRWLockExclusive(&FLock); }
    void unlock() { ReleaseSRWLockExclusive(&FLock); }
    SRWLOCK* Native() { return &FLock; }

private:
    SRWLOCK FLock = SRWLOCK_INIT;
};

class TCondition {
public:
    void wait(std::unique_lock<TLock>& lk) { SleepConditionVariableSRW(&FCond, lk.mutex()->Native(), INFINITE, 0); }
    template <class Pred> void wait(std::unique_lock<TLock>& lk, Pred pred) {
        while (!pred()) wait(lk);
    }
    template <class Pred> bool wait_for(std::unique_lock<TLock>& lk, std::chrono::milliseconds time, Pred pred) {
        const auto deadline = std::chrono::steady_clock::now() + time;
        while (!pred()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return pred();
            SleepConditionVariableSRW(&FCond, lk.mutex()->Native(), static_cast<DWORD>(left.count()), 0);
        }
        return true;
    }
    void notify_all() { WakeAllConditionVariable(&FCond); }

private:
    CONDITION_VARIABLE FCond = CONDITION_VARIABLE_INIT;
};
#else
using TLock = std::mutex;
using TCondition = std::condition_variable;
#endif

// One hand-over: lives on the stack of the thread that waits for it.
struct SyncRequest {
    const std::function<void()>* Work;
    SyncRequest** RunningSlot;  // the handing-over thread's note of its request being run
    std::exception_ptr Error;
    bool Done = false;
};

// One lock and one condition for everything: work queued, work done, a body
// finished.  There are only ever a handful of threads.
TLock gLock;
TCondition gChanged;
std::deque<SyncRequest*> gQueue;

std::atomic<std::thread::id>& MainId() {
    static std::atomic<std::thread::id> id{std::this_thread::get_id()};
    return id;
}
// Taken during start-up, which runs on the program's main thread.
[[maybe_unused]] const bool gMainIdTaken = (MainId(), true);

}  // namespace

void SetMainThread() { MainId().store(std::this_thread::get_id()); }

bool IsMainThread() { return MainId().load() == std::this_thread::get_id(); }

struct TThread::Impl {
    std::thread Thread;
    std::atomic<bool> Started{false};
    std::atomic<bool> Terminated{false};
    bool Finished = false;           // under gLock
    SyncRequest* Running = nullptr;  // under gLock: this thread's hand-over being run
    std::exception_ptr Fatal;        // written by the body before Finished
};

TThread::TThread([[maybe_unused]] bool createSuspended) : FImpl(std::make_unique<Impl>()) {}

TThread::~TThread() {
    if (!FImpl->Started) return;
    Terminate();
    if (FImpl->Thread.get_id() == std::this_thread::get_id()) {
        // Freed from its own body: nobody can wait for it any more.
        FImpl->Thread.detach();
        return;
    }
    WaitFor();
    FImpl->Thread.join();
}

void TThread::Start() {
    if (FImpl->Started.exchange(true)) throw Exception("Cannot call Start on a running or terminated thread");
    try {
        FImpl->Thread = std::thread([this] {
            std::exception_ptr fatal;
            try {
                Execute();
            } catch (...) {
                fatal = std::current_exception();
            }
            std::lock_guard lk(gLock);
            FImpl->Fatal = fatal;
            FImpl->Finished = true;
            // Notify while locked: a waiter may free this object as soon as it sees Finished.
            gChanged.notify_all();
        });
    } catch (...) {
        FImpl->Started = false;
        throw;
    }
}

void TThread::Terminate() { FImpl->Terminated = true; }

bool TThread::Terminated() const { return FImpl->Terminated; }

bool TThread::Started() const { return FImpl->Started; }

bool TThread::Finished() const {
    std::lock_guard lk(gLock);
    return FImpl->Finished;
}

std::exception_ptr TThread::FatalException() const {
    std::lock_guard lk(gLock);
    return FImpl->Fatal;
}

void TThread::WaitFor() {
    if (!FImpl->Started) return;
    if (FImpl->Thread.get_id() == std::this_thread::get_id()) throw Exception("A thread cannot wait for itself");
    std::unique_lock lk(gLock);
    if (!IsMainThread()) {
        gChanged.wait(lk, [this] { return FImpl->Finished; });
        return;
    }
    // The body may be blocked in Synchronize: keep running hand-overs meanwhile.
    while (!FImpl->Finished) {
        if (FImpl->Running) {
            // Only the main thread runs hand-overs, and it is here: the one of
            // this thread is further up our own stack and can never complete.
            throw Exception("Thread waited for from inside its own synchronized method");
        }
        if (!gQueue.empty()) {
            lk.unlock();
            CheckSynchronize(0);
            lk.lock();
            continue;
        }
        gChanged.wait(lk);
    }
}

void TThread::Synchronize(const std::function<void()>& work) {
    if (IsMainThread()) {
        work();
        return;
    }
    SyncRequest req{&work, &FImpl->Running, nullptr, false};
    {
        std::lock_guard lk(gLock);
        gQueue.push_back(&req);
        gChanged.notify_all();
    }
    std::exception_ptr wakeError;
    try {
        if (WakeMainThread) WakeMainThread(this);
    } catch (...) {
        wakeError = std::current_exception();
    }
    std::unique_lock lk(gLock);
    if (wakeError) {
        // Not taken yet: withdraw it, so nothing refers to this frame any more.
        auto it = std::find(gQueue.begin(), gQueue.end(), &req);
        if (it != gQueue.end()) {
            gQueue.erase(it);
            std::rethrow_exception(wakeError);
        }
    }
    gChanged.wait(lk, [&] { return req.Done; });
    lk.unlock();
    if (wakeError) std::rethrow_exception(wakeError);
    if (req.Error) std::rethrow_exception(req.Error);
}

bool CheckSynchronize(int timeoutMs) {
    if (!IsMainThread()) return false;
    std::unique_lock lk(gLock);
    if (timeoutMs > 0) gChanged.wait_for(lk, std::chrono::milliseconds(timeoutMs), [] { return !gQueue.empty(); });
    // Only what is queued now: a busy thread queueing anew must not keep the
    // main thread here for ever.
    std::size_t count = gQueue.size();
    bool ran = false;
    while (count-- > 0 && !gQueue.empty()) {
        SyncRequest* req = gQueue.front();
        gQueue.pop_front();
        *req->RunningSlot = req;
        lk.unlock();
        try {
            (*req->Work)();
        } catch (...) {
            req->Error = std::current_exception();
        }
        lk.lock();
        *req->RunningSlot = nullptr;
        req->Done = true;
        gChanged.notify_all();
        ran = true;
    }
    return ran;
}

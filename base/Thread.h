// A thread whose body can hand work to the main thread and wait for it.
//
// Hand-over: Synchronize(work) queues the work, calls the main-thread wake-up
// hook (WakeMainThread) so that the main thread notices, and blocks until the
// main thread has run the work through CheckSynchronize().  An exception the
// work raises on the main thread is caught there and raised again in the
// calling thread.  Called on the main thread itself, Synchronize runs the work
// at once.  No platform header: the layer builds natively too.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "base/Classes.h"

//
// A base-class constructor cannot start the body: the derived object is not
// complete yet.  A class made with createSuspended = false therefore calls
// Start() as the last step of its own (final) constructor; otherwise the
// creator calls Start().  A derived class whose Execute uses its own members
// must Terminate() and WaitFor() in its own destructor, before those members go.
class TThread : public TObject {
public:
    explicit TThread(bool createSuspended);
    // Asks the body to end and waits for it (a started thread is always joined).
    // On the main thread the wait keeps running hand-overs, so a body blocked in
    // Synchronize can finish.
    ~TThread() override;

    void Start();      // runs Execute on the new thread; once only
    void Terminate();  // sets Terminated; the body looks at it
    bool Terminated() const;
    // Blocks until Execute has returned; at once for a thread never started.  On
    // the main thread it runs queued hand-overs while it waits.  Waiting from
    // inside this thread's own hand-over could never end: that raises Exception.
    void WaitFor();
    bool Finished() const;  // Execute has returned
    bool Started() const;
    // What escaped Execute, if anything (the thread ends quietly either way).
    std::exception_ptr FatalException() const;

protected:
    virtual void Execute() = 0;
    void Synchronize(const std::function<void()>& work);

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

// The thread that first touched this layer (or called SetMainThread) is the main thread.
void SetMainThread();
bool IsMainThread();

// Called, from the thread that hands work over, whenever work has been queued.
// Sender is the handing-over thread object.  Replaceable; empty by default.
extern TNotifyEvent WakeMainThread;

// Runs every queued piece of work on the calling (main) thread.  With a timeout
// above 0 it first waits up to that many milliseconds for work to arrive.
// Returns true when it ran anything.
bool CheckSynchronize(int timeoutMs = 0);

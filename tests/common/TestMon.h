// A monitor object of the program's own class with a few seams for tests:
// its device state, and what the poll sees of it.
#pragma once

#include <functional>

#include "monitor/Pulvik.h"
#include "tests/common/MonTestUtil.h"

class TTestMon : public TMonApp {
public:
    explicit TTestMon(const std::string& suffix) : TMonApp(suffix) {}

    // What GetOpened does: the identification step and the poll both ask it first.
    std::function<bool(TTestMon&)> OnGetOpened;
    bool FakeOpened = false;
    bool GetOpened() override { return OnGetOpened ? OnGetOpened(*this) : FakeOpened; }

    int Reopened = 0;
    void Reopen() override {
        ++Reopened;
        TMonApp::Reopen();
    }

    bool PollTimerRuns() { return Timer(tmPoll).Handle != 0; }
    TTimerSlot& Slot(uint8_t id) { return Timer(id); }
    void SetCommStateForTest(TCommState s) { FCommState = s; }
    void SetStatusForTest(const TStatusRec& s) { FStatus = s; }
    // A loop that runs without the start sequence (for the wait primitives).
    void PretendRunning() {
        FTerminated = false;
        FRunning = true;
    }
    void PretendStopped() {
        FTerminated = true;
        FRunning = false;
    }
    // The loop has ended and the exit sequence runs.
    void MarkTerminated() { FTerminated = true; }
    bool LogOpen() const { return FLogHandle.Valid(); }
    bool StatOpen() const { return FStatHandle.Valid(); }
    bool DevLogOpen() const { return FDevLogHandle.Valid(); }
    const TEventArray& Events() const { return FEvents; }
    TBatteryClock& BatteryClock() { return FBattClock; }
    const TCommandArray& Commands() const { return FCommands; }
};

// Each test gets a suffix of its own and leaves no folder behind.
struct MonitorFolder {
    std::string suffix, folder;
    explicit MonitorFolder(const char* tag) : suffix(UniqueSuffix(tag)), folder(DataFolderOf(suffix)) {}
    ~MonitorFolder() { RemoveTree(folder); }
};

// A monitor object of the program's class whose byte transport is a scripted
// UPS on a line of its own.  The UPS answers each command with pieces, each
// after a delay; a second thread plays the line and hands every piece to the
// main thread through the class library's Synchronize, so that it reaches the
// receive buffer the way a bridge's input report does: wake-up hook, WM_USER+1
// to the monitor's window, the reply wait dispatching it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitor/Pulvik.h"

using TBytes = std::vector<uint8_t>;

// One piece of an answer: its bytes reach the monitor DelayUs microseconds
// after the previous piece was due (after the write, for the first), in one
// hand-over.  An Immediate piece is in the receive buffer already when the
// write returns.
struct TPiece {
    uint32_t DelayUs = 0;
    TBytes Bytes;
    bool Immediate = false;
};
using TReply = std::vector<TPiece>;

// The answer bytes cut into pieces of Size bytes, the first FirstDelayMs after
// the write, each further one GapMs after the one before.
TReply InPieces(const TBytes& bytes, std::size_t size, uint32_t firstDelayMs = 0, uint32_t gapMs = 0);

class TUpsLine;

class TScriptedUps : public TMonApp {
public:
    explicit TScriptedUps(const std::string& suffix);
    ~TScriptedUps() override;

    // What the UPS answers to the bytes of one write; unset: nothing.
    std::function<TReply(const TBytes& command)> Script;
    // The bytes of every write, in order.
    std::vector<TBytes> Writes;

    // Transport faults, with the platform error they leave behind.
    bool FailWrite = false;
    int32_t WriteOnly = -1;  // >= 0: the write reports success with this many bytes
    bool FailRead = false;
    uint32_t ReadClaim = 0;  // > 0: a read that succeeds reports this many bytes
    DWORD FaultError = 0;

    bool FakeOpened = true;
    bool GetOpened() override { return FakeOpened; }
    uint32_t InCount() override { return static_cast<uint32_t>(FRx.size()); }
    bool ReadData(void* Buf, uint32_t Count, uint32_t& Read) override;
    bool WriteData(const void* Buf, uint32_t Count, uint32_t& Written) override;

    // Bytes that came in before the exchange (stale input).
    void Inject(const TBytes& bytes) { FRx.insert(FRx.end(), bytes.begin(), bytes.end()); }
    const TBytes& Received() const { return FRx; }
    void DropReceived() { FRx.clear(); }
    // Pieces scheduled on the line and not yet handed over.
    int Pending() const { return FPending; }
    // Runs hand-overs until every scheduled piece is in.
    void Settle();

    // A running object without the start sequence: the window procedure acts
    // (it runs the hand-overs), no pipe, tray, timers or HID controller.
    void PretendRunning() {
        FTerminated = false;
        FRunning = true;
    }
    // The exit sequence: the loop has ended, the object still runs.
    void PretendExiting() {
        FTerminated = true;
        FRunning = true;
    }
    TStatusRec& Status() { return FStatus; }
    // Opens the device log FileName in the data folder; returns its length so far.
    std::size_t OpenDeviceLog(const std::string& fileName);
    // The device log from Offset on.
    std::string DeviceLog(std::size_t offset) const;

private:
    friend class TUpsLine;
    bool StillPending(void*) { return FPending > 0; }
    TBytes FRx;
    int FPending = 0;
    std::unique_ptr<TUpsLine> FLine;
};

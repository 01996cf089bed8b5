#include "tests/monitor/UPS_ObjProtocol/ScriptedUps.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "base/Thread.h"
#include "tests/common/MonTestUtil.h"

TReply InPieces(const TBytes& bytes, std::size_t size, uint32_t firstDelayMs, uint32_t gapMs) {
    TReply r;
    for (std::size_t i = 0; i < bytes.size(); i += size) {
        const std::size_t n = std::min(size, bytes.size() - i);
        r.push_back({(i == 0 ? firstDelayMs : gapMs) * 1000, TBytes(bytes.begin() + i, bytes.begin() + i + n)});
    }
    return r;
}

// The serial line: plays the pieces in order, each when it is due, and hands
// each one to the main thread.  Due times are absolute, so that a late
// hand-over does not push the rest of the answer back.
class TUpsLine : public TThread {
public:
    using Clock = std::chrono::steady_clock;

    explicit TUpsLine(TScriptedUps& mon) : TThread(true), FMon(mon) { Start(); }
    ~TUpsLine() override {
        {
            std::lock_guard lk(FLock);
            Terminate();
        }
        FChanged.notify_all();
        WaitFor();
    }

    void Send(const TReply& reply) {
        {
            std::lock_guard lk(FLock);
            Clock::time_point due = Clock::now();
            for (const TPiece& p : reply) {
                due += std::chrono::microseconds(p.DelayUs);
                FQueue.push_back({due, p.Bytes});
            }
        }
        FChanged.notify_all();
    }

protected:
    void Execute() override {
        std::unique_lock lk(FLock);
        for (;;) {
            FChanged.wait(lk, [&] { return Terminated() || !FQueue.empty(); });
            if (Terminated()) return;
            const Clock::time_point due = FQueue.front().Due;
            if (FChanged.wait_until(lk, due, [&] { return Terminated(); })) return;
            TBytes bytes = std::move(FQueue.front().Bytes);
            FQueue.pop_front();
            lk.unlock();
            // The count of pieces on their way goes down in the same step in
            // which the bytes land, on the main thread: Pending() is exact there.
            Synchronize([&] {
                FMon.FRx.insert(FMon.FRx.end(), bytes.begin(), bytes.end());
                --FMon.FPending;
            });
            lk.lock();
        }
    }

private:
    struct TDuePiece {
        Clock::time_point Due;
        TBytes Bytes;
    };
    TScriptedUps& FMon;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TDuePiece> FQueue;
};

TScriptedUps::TScriptedUps(const std::string& suffix) : TMonApp(suffix), FLine(std::make_unique<TUpsLine>(*this)) {}

TScriptedUps::~TScriptedUps() {
    // Pieces still on their way are handed over (the line's wait runs them) before the line goes.
    FLine.reset();
    CloseDevLog();
    FRunning = false;
    FTerminated = true;
}

bool TScriptedUps::ReadData(void* Buf, uint32_t Count, uint32_t& Read) {
    if (FailRead) {
        SetLastError(FaultError);
        return false;
    }
    if (Count > FRx.size()) return false;
    std::memcpy(Buf, FRx.data(), Count);
    FRx.erase(FRx.begin(), FRx.begin() + Count);
    Read = ReadClaim > 0 ? ReadClaim : Count;
    return true;
}

bool TScriptedUps::WriteData(const void* Buf, uint32_t Count, uint32_t& Written) {
    const auto* b = static_cast<const uint8_t*>(Buf);
    const TBytes command(b, b + Count);
    if (FailWrite) {
        SetLastError(FaultError);
        return false;
    }
    Writes.push_back(command);
    if (WriteOnly >= 0) {
        SetLastError(FaultError);
        Written = static_cast<uint32_t>(WriteOnly);
        return true;
    }
    Written = Count;
    if (Script) {
        TReply later;
        for (const TPiece& p : Script(command)) {
            if (p.Immediate)
                Inject(p.Bytes);
            else
                later.push_back(p);
        }
        FPending += static_cast<int>(later.size());
        FLine->Send(later);
    }
    return true;
}

void TScriptedUps::Settle() {
    while (FPending > 0 && !FTerminated) WaitFor(nullptr, true, TWaitPredicate::Of<&TScriptedUps::StillPending>(this));
}

std::size_t TScriptedUps::OpenDeviceLog(const std::string& fileName) {
    const bool opened = FakeOpened;
    FakeOpened = false;  // the file-name setters refuse while a device is open
    CreateDataFolder(FFolder);
    SetDevLogFile(fileName);
    OpenDevLog();
    FakeOpened = opened;
    return ReadBytes(FDevLogFile).size();
}

std::string TScriptedUps::DeviceLog(std::size_t offset) const {
    const std::string all = ReadBytes(FDevLogFile);
    return offset < all.size() ? all.substr(offset) : std::string();
}

// What the HID tests share: a main thread that dispatches messages and
// carries out the read threads' hand-overs, and a recorder of the
// controller's events in the order they came.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Thread.h"
#include "base/UtilWindow.h"
#include "hid/HidControllerClass.h"

namespace hidtest {

// The wake-up hook of the class library posts a message to the main thread,
// as the monitor's does, so that a waiting pump notices hand-overs at once.
struct TWaker : TObject {
    DWORD MainThread = GetCurrentThreadId();
    void Wake(TObject*) { PostThreadMessageA(MainThread, WM_NULL, 0, 0); }
};

inline void InstallWaker() {
    static TWaker waker;
    SetMainThread();
    waker.MainThread = GetCurrentThreadId();
    WakeMainThread = TNotifyEvent::Of<&TWaker::Wake>(&waker);
}

// Dispatches messages and hand-overs until done() holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageChecked(msg);  // a handler's exception fails the test
        }
        CheckSynchronize(0);
        if (done()) return true;
        if (GetTickCount() - start > timeoutMs) return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, 2, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

inline void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

// The simulator's interface id in a device path ("" for other devices).
inline std::string IdOf(THidDevice* dev) {
    const std::string& p = dev->PlugInfo()->DevicePath();
    auto hash = p.find('#');
    auto dot = p.rfind('.', hash);
    if (hash == std::string::npos || dot == std::string::npos) return "";
    return p.substr(dot + 1, hash - dot - 1);
}

inline std::string Hex(const void* data, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = static_cast<const uint8_t*>(data)[i];
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Records every event of a controller as text ("arrival:ups1",
// "data:ups1:07:F1AA", ...) and can act inside the handlers like the monitor.
struct TRecorder : TObject {
    THidDeviceController* Ctl = nullptr;
    std::vector<std::string> Events;
    bool ClaimOnArrival = false;
    bool ReleaseOnRemoval = false;
    // Enumeration: how many devices to go on after (-1: all).
    int EnumerateBudget = -1;
    std::vector<int> EnumeratedIdx;
    // Inside OnArrival: the product text as the handler could read it.
    std::wstring ArrivalProduct;
    int Data = 0, Errors = 0;

    void Arrival(THidDevice* dev) {
        Events.push_back("arrival:" + IdOf(dev));
        ArrivalProduct = dev->ProductText();
        if (ClaimOnArrival) {
            THidDevice* d = dev;
            Ctl->ClaimDevice(d);
        }
    }
    void Removal(THidDevice* dev) {
        Events.push_back("removal:" + IdOf(dev));
        if (ReleaseOnRemoval && dev->Claimed()) {
            THidDevice* d = dev;
            Ctl->ReleaseDevice(d);
        }
    }
    void Unplug(THidDevice* dev) { Events.push_back("unplug:" + IdOf(dev)); }
    void Change(TObject*) { Events.push_back("change"); }
    void DataIn(THidDevice* dev, uint8_t reportId, const void* data, uint16_t size) {
        ++Data;
        Events.push_back("data:" + IdOf(dev) + ":" + Hex(&reportId, 1) + ":" + Hex(data, size));
    }
    void Error(THidDevice* dev, uint32_t code) {
        ++Errors;
        Events.push_back("error:" + IdOf(dev) + ":" + std::to_string(code));
    }
    bool Enumerate(THidDevice* dev, int idx) {
        Events.push_back("enumerate:" + IdOf(dev));
        EnumeratedIdx.push_back(idx);
        if (EnumerateBudget < 0) return true;
        return EnumerateBudget-- > 0;
    }

    // Events of a kind ("data", "removal", ...) in order.
    std::vector<std::string> Only(const std::string& kind) const {
        std::vector<std::string> r;
        for (auto& e : Events)
            if (e.compare(0, kind.size() + 1, kind + ":") == 0 || e == kind) r.push_back(e);
        return r;
    }
    size_t Count(const std::string& event) const {
        size_t n = 0;
        for (auto& e : Events) n += e == event;
        return n;
    }

    auto OnArrival() { return THidPlugEvent::Of<&TRecorder::Arrival>(this); }
    auto OnRemoval() { return THidPlugEvent::Of<&TRecorder::Removal>(this); }
    auto OnUnplug() { return THidPlugEvent::Of<&TRecorder::Unplug>(this); }
    auto OnChange() { return TNotifyEvent::Of<&TRecorder::Change>(this); }
    auto OnData() { return THidDataEvent::Of<&TRecorder::DataIn>(this); }
    auto OnError() { return THidDataErrorEvent::Of<&TRecorder::Error>(this); }
    auto OnEnumerate() { return THidEnumerateEvent::Of<&TRecorder::Enumerate>(this); }
};

// The listed device of an interface, or nullptr.
inline THidDevice* Listed(THidDeviceController& ctl, const std::string& id, bool pluggedIn = true) {
    for (THidDevice* d : ctl.Devices())
        if (IdOf(d) == id && d->PluggedIn() == pluggedIn) return d;
    return nullptr;
}

}  // namespace hidtest

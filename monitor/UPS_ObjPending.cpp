// The operations that the start and exit sequences and the window procedure
// call, with the smallest bodies that keep those sequences right.  Each one
// moves out of here, into a UPS_ObjXxx.cpp of its own concern, when that
// concern is built: pipe server, tray icon, polling and link state, event
// rules, UPS command protocol, USB HID bridge transport.
#include <cstring>

#include "UPS_Obj.h"

// ---------------------------------------------------------------- polling and link state

// Without a transport no device is ever open: the poll keeps the link at
// device-not-found.
void TPulvik::Poll() {
    if (!GetOpened()) {
        if (FCommState != csDeviceFail) {
            ChangeCommState(csDeviceFail);
            FNoAnswerCount = 0;
        }
    }
}

void TPulvik::KickTimer(TTimerId Id) { PostMessageW(FWindow, WM_TIMER, Id, 0); }

void TPulvik::ClearState(bool ClearDeviceInfo) {
    std::memset(&FStatus, 0, sizeof FStatus);
    std::memset(&FUPSInfo, 0, sizeof FUPSInfo);
    if (ClearDeviceInfo) std::memset(&FDeviceInfo, 0, sizeof FDeviceInfo);
}

void TPulvik::ChangeCommState(TCommState State) {
    FCommState = State;
    const uint8_t state = State;
    switch (State) {
    case csOnline:
        if (SendToDialog(mcCommState, &state, 1)) SendDeviceInfo();
        KickTimer(tmPoll);
        AddLog("Связь с UPS успешно установлена.", lkInfo);
        RunEvents(ekOnline);
        RaiseNotify(FOnConnect);
        break;
    case csOffline:
        SendToDialog(mcCommState, &state, 1);
        ClearState(false);
        AddLog("Нет связи с UPS!", lkError);
        UpdateTrayIcon("NC", "Нет связи с UPS!");
        RunEvents(ekOffline);
        RaiseError(erNoAnswer);
        break;
    case csDeviceFail:
        SendToDialog(mcCommState, &state, 1);
        ClearState(true);
        AddLog("Устройство не найдено.", lkError);
        UpdateTrayIcon("MAINICON", "Устройство не найдено.");
        RunEvents(ekOffline);
        RaiseError(erUnableInit);
        break;
    }
}

// ---------------------------------------------------------------- USB HID bridge transport

void TUpsUSBMon::Reopen() {}

std::string TUpsUSBMon::GetDeviceName() { return FDevice; }

std::string TUpsUSBMon::GetDeviceText() { return "(не найдено)"; }

bool TUpsUSBMon::GetOpened() { return FHidDev != nullptr; }

void TUpsUSBMon::WaitFor(void* Arg, bool Wait, TWaitPredicate Predicate) { TUpsMon::WaitFor(Arg, Wait, Predicate); }

bool TUpsUSBMon::Init(bool Reload) {
    FRxCapacity = 0;
    FRxCount = 0;
    return TUpsMon::Init(Reload);
}

void TUpsUSBMon::Deinit(bool Reload) {
    FRxData.clear();
    TUpsMon::Deinit(Reload);
}

uint32_t TUpsUSBMon::InCount() { return FRxCount; }

bool TUpsUSBMon::ReadData(void*, uint32_t, uint32_t&) { return false; }

bool TUpsUSBMon::WriteData(const void*, uint32_t, uint32_t&) { return false; }

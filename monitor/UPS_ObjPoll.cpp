// The poll and the link state: each tick of the poll timer brings the link up
// to date and, while it is online, reads the status, reports what changed and
// switches the poll period between mains and battery.
#include <cstring>

#include "base/DateTime.h"
#include "monitor/UPS_Obj.h"
#include "monitor/UPS_PollPure.h"
#include "monitor/UPS_Rules.h"

void TPulvik::Poll() {
    if (!GetOpened()) {
        if (FCommState != csDeviceFail) {
            ChangeCommState(csDeviceFail);
            FNoAnswerCount = 0;
        }
        return;
    }
    // An exchange that a request to end cut short says nothing about the link.
    auto cutShort = [this] { return FRunning && (FTerminated || StopRequested()); };
    if (FCommState != csOnline) {
        // Online posts a poll tick: the status is read by the next poll, at once.
        if (Execute(ccUPSInfo, nullptr, 0, &FUPSInfo, sizeof FUPSInfo, nullptr))
            ChangeCommState(csOnline);
        else if (FCommState != csOffline && !cutShort())
            ChangeCommState(csOffline);
        return;
    }

    const TStatusRec Old = FStatus;
    if (!Execute(ccStatus, nullptr, 0, &FStatus, sizeof FStatus, nullptr)) {
        // The failed reads themselves are in the device log only.
        if (!cutShort() && FailedReadDropsLink(FMaxNoAnswer, FNoAnswerCount)) ChangeCommState(csOffline);
        return;
    }
    UpdateBatteryTime();
    const uint16_t fired = StatusTransitions(Old.FFlags, FStatus.FFlags);

    // On battery the time on battery changes at every read, so this holds at every poll.
    if (CompareBytes(&FStatus, &Old, sizeof FStatus) != 0) {
        SendToDialog(mcStatus, &FStatus, sizeof FStatus);
        std::string icon, tip;
        GetTrayIconName(FStatus.FFlags, icon, FStatus.FCharge);
        GetTrayTip(FStatus.FFlags, tip, FStatus.FCharge);
        UpdateTrayIcon(icon, tip);
    }
    for (const TTransitionRecord& r : TransitionRecords(fired, FStatus.FFlags)) AddLog(r.Text, r.LogKind);
    RunStatusEvents(Old, fired);

    // Also while events are suspended.
    if (FFailInterval != FInterval) {
        if (TransitionFired(fired, ekACFail)) RestartTimer(tmPoll, FFailInterval);
        if (TransitionFired(fired, ekUnACFail)) RestartTimer(tmPoll, FInterval);
    }
    FNoAnswerCount = 0;
}

bool TPulvik::KickTimer(TTimerId Id) { return PostMessageW(FWindow, WM_TIMER, Id, 0); }

void TPulvik::UpdateBatteryTime() { ::UpdateBatteryTime(FStatus, FBattClock, GetTickCount64(), Now(), FUPSInfo); }

void TPulvik::ClearState(bool ClearDeviceInfo) {
    std::memset(&FStatus, 0, sizeof FStatus);
    std::memset(&FUPSInfo, 0, sizeof FUPSInfo);
    if (ClearDeviceInfo) std::memset(&FDeviceInfo, 0, sizeof FDeviceInfo);
    // The stretch on battery is kept: a rule on the time on battery must not
    // start counting again after a short loss of the link.
}

// The panel hears of the change first: it empties its displays on mcCommState.
void TPulvik::ChangeCommState(TCommState State) {
    FCommState = State;
    const uint8_t state = State;
    if (State == csOnline) {
        if (SendToDialog(mcCommState, &state, 1)) SendDeviceInfo();
        KickTimer(tmPoll);
        AddLog("Связь с UPS успешно установлена.", lkInfo);
        RunEvents(ekOnline);
        RaiseNotify(FOnConnect);
        return;
    }
    // No answer keeps the device's strings; a missing device takes them too.
    const bool noAnswer = State == csOffline;
    const std::string text = noAnswer ? "Нет связи с UPS!" : "Устройство не найдено.";
    SendToDialog(mcCommState, &state, 1);
    ClearState(!noAnswer);
    AddLog(text, lkError);
    UpdateTrayIcon(noAnswer ? "NC" : "MAINICON", text);
    RunEvents(ekOffline);
    RaiseError(noAnswer ? erNoAnswer : erUnableInit);
}

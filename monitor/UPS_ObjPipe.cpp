// The pipe server: the monitor's end of the named pipe through which the
// control panel sees and steers it.  One instance, so one panel at a time;
// the pipe is also the monitor's single-instance lock.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/Paths.h"
#include "monitor/UPS_Obj.h"

namespace {

constexpr char MissedSignal[] = "Не удалось отправить сигнал интерфейсному модулю, вероятно окно было закрыто.";

// A pipe tick takes at most this many messages, and no more once it has run
// for a pipe period: whatever a panel sends, the polls and the statistics
// keep their periods, and the rest waits in the pipe for the next tick.
constexpr unsigned MaxRequestsPerTick = 16;

// A message longer than any request is read in pieces and dropped; one
// longer than this would hold the tick for as long as its client takes to
// write it (seconds for a hundred megabytes), so its client, which no panel
// of ours can be, is cut off unread.
constexpr uint32_t SkipMaxLen = 1u << 20;

// How long the stop waits for a connected panel to end before it cuts the
// panel off: one that neither reads nor closes must not hold the monitor's
// end, the end of the session, or the power-off the monitor asked for.
constexpr DWORD PanelEndWait = 2000;  // ms

}  // namespace

// ---------------------------------------------------------------- server end

bool TPulvik::OpenPipeServer(const std::string& Name) {
    if (!PipeCreateServer(FPipe, Name)) return false;
    // A client that got in before the wait started counts as connected, and
    // the next tick serves it like any other.
    if (PipeListen(FPipe)) return true;
    PipeClose(FPipe);
    return false;
}

void TPulvik::ClosePipeServer() {
    // Its event goes with it.
    FPanelAwaited = false;
    if (FPipe.IsOpen()) DisconnectNamedPipe(FPipe.FHandle);
    // Whatever still sends afterwards (the closing separator record) finds no
    // panel and a closed end, and fails without reaching the handle.
    PipeClose(FPipe);
    FDialogConnected = false;
}

// ---------------------------------------------------------------- pipe tick

void TPulvik::SetDialogConnected(bool Connected) {
    FDialogConnected = Connected;
    if (FMenu.Valid()) EnableMenuItem(FMenu.Get(), cmCloseDialog, MF_BYCOMMAND | (Connected ? MF_ENABLED : MF_GRAYED));
}

void TPulvik::ServicePipe() {
    if (!FPipe.IsOpen()) return;
    if (!FDialogConnected) {
        if (!PipeConnected(FPipe)) {
            WaitForPanel();
            return;
        }
        EndPanelWait();
        SetDialogConnected(true);
        // The link state first: the panel clears its displays on it.  Requests
        // are read from the next tick on.
        const uint8_t state = FCommState;
        if (SendToDialog(mcCommState, &state, sizeof state) && SendDeviceInfo() &&
            !SendToDialog(mcStatus, &FStatus, sizeof FStatus))
            AddLog(MissedSignal, lkWarning);
        return;
    }
    const DWORD start = GetTickCount();
    for (unsigned n = 0; n < MaxRequestsPerTick && (n == 0 || GetTickCount() - start < FSignalCheckInterval); ++n) {
        bool waiting = false;
        uint32_t len = 0;
        if (!MsgPeek(FPipe, waiting, len)) {
            DropPanel();
            return;
        }
        if (!waiting) return;
        // Longer than any request: dropped without a buffer of its size.
        if (len > RequestMaxLen) {
            if (len > SkipMaxLen) {
                DropPanel();
                return;
            }
            if (!MsgSkip(FPipe)) return;
            continue;
        }
        std::vector<uint8_t> payload(len);
        uint8_t code = 0;
        // A message the read could not take is left for the next tick, so
        // that a read that keeps failing cannot hold the monitor here.
        if (!MsgRead(FPipe, code, payload.data(), len)) return;
        HandleRequest(code, payload.data(), len);
        // A stop asked for during the request has waited the panel out.
        if (!FDialogConnected) return;
    }
}

// A tick that only looks for a panel wakes the monitor four times a second
// for as long as no panel runs, which is nearly always.  While the connect
// waits, the main loop watches its event instead and the tick is slowed to
// the longest period; the connect brings a tick at once.  A connect that
// has ended without a panel (it failed) is left to the ticks as before: its
// event stays set.
void TPulvik::WaitForPanel() {
    if (Timer(tmPipe).Handle == 0 || HasOverlappedIoCompleted(&FPipe.FOverlapped)) return;
    FPanelAwaited = true;
    Timer(tmPipe).Handle = SetTimer(FWindow, tmPipe, USER_TIMER_MAXIMUM, nullptr);
}

void TPulvik::PanelCame() {
    if (!FPanelAwaited) return;
    EndPanelWait();
    KickTimer(tmPipe);
}

// Back to the pipe's own period.
void TPulvik::EndPanelWait() {
    if (!FPanelAwaited) return;
    FPanelAwaited = false;
    if (Timer(tmPipe).Handle != 0) RestartTimer(tmPipe, FSignalCheckInterval);
}

// The panel has gone: the one instance is made free for the next one.
void TPulvik::DropPanel() {
    DisconnectNamedPipe(FPipe.FHandle);
    PipeListen(FPipe);
    SetDialogConnected(false);
}

// ---------------------------------------------------------------- requests

void TPulvik::HandleRequest(uint8_t Code, const uint8_t* Payload, uint32_t Len) {
    if (!MonitorAccepts(Code, Len)) return;
    switch (Code) {
    case mcReload:
        switch (Payload[0]) {
        case rkOptions: ReloadOptions(); break;
        case rkEvents:
            AddLog("Применение настроек событий.", lkInfo);
            LoadEvents();
            break;
        case rkCommands:
            AddLog("Применение настроек команд.", lkInfo);
            LoadCommands();
            break;
        }
        break;
    case mcTestEvent: {
        uint32_t id;
        std::memcpy(&id, Payload, sizeof id);
        TestEvent(id);
        break;
    }
    case mcSuspendEvents: FEventsSuspended = Payload[0] != 0; break;
    case mcCommand: {
        uint32_t pos = 0;
        const uint8_t* code = nullptr;
        const uint8_t* data = nullptr;
        MsgGetField(Payload, Len, pos, 1, code);
        MsgGetField(Payload, Len, pos, 0, data);
        uint8_t answer[AnswerMaxLen];
        uint32_t count = 0;
        bool sent;
        if (Execute(static_cast<TCommandCode>(*code), data, Len - 1, answer, sizeof answer, &count))
            sent = SendToDialog(mcAnswer, answer, std::min<uint32_t>(count, sizeof answer));
        else
            sent = SendToDialog(mcNoAnswer, nullptr, 0);
        if (!sent) AddLog(MissedSignal, lkWarning);
        break;
    }
    case mcPollNow:
        // However often it is asked, one poll waiting in the queue is enough.
        if (!FPollKicked) FPollKicked = KickTimer(tmPoll);
        break;
    case mcClearLog: ResetLog(); break;
    }
}

// The settings road: the device is let go, the settings read again, and the
// link state reported afresh.  Without a settings loader there is nothing to
// apply.
void TPulvik::ReloadOptions() {
    if (!FOnInit) return;
    AddLog("Применение настроек...", lkInfo);
    if (FCommState == csOnline) {
        // Dropped on purpose: no link-lost record, message or rules.
        AddLog("Разрываю связь с UPS...", lkWarning);
        FCommState = csOffline;
        RaiseNotify(FOnDisconnect);
    }
    Deinit(true);
    AddLog("Загрузка настроек...", lkInfo);
    if (Init(true)) {
        ReportRefusedDevLog();
        IdentifyUPS();
    } else {
        ChangeCommState(csDeviceFail);
    }
}

// ---------------------------------------------------------------- sending

bool TPulvik::SendToDialog(TMessageCode Code, const void* Data, uint32_t Size) {
    if (!FDialogConnected || !FPipe.IsOpen()) return false;
    auto msg = MsgCreate(Code);
    MsgAppend(*msg, Data, Size);
    return MsgSend(FPipe, std::move(msg));
}

bool TPulvik::SendDeviceInfo() {
    if (FCommState != csOnline) return false;
    return SendToDialog(mcDeviceInfo, &FDeviceInfo, sizeof FDeviceInfo) &&
           SendToDialog(mcUPSInfo, &FUPSInfo, sizeof FUPSInfo);
}

// ---------------------------------------------------------------- the panel

void TPulvik::ShowDialog() {
    if (SendToDialog(mcActivate, nullptr, 0)) return;
    // A bare file name: the platform looks in the monitor's own folder first.
    std::string cmd = "\"" + FDialogName + "\"";
    if (!FSuffix.empty()) cmd += " /Suffix:\"" + FSuffix + "\"";
    PROCESS_INFORMATION pi{};
    if (CreateProcess1251(cmd, NORMAL_PRIORITY_CLASS, pi)) {
        // Nothing waits for the panel: its handles go at once.
        const TKernelHandle process(pi.hProcess), thread(pi.hThread);
        return;
    }
    MonitorMessageBox(
        FWindow, "Не удалось загрузить интерфейсный модуль, файл \"" + FDialogName + "\" поврежден или отсутствует.",
        "Ошибка", MB_ICONERROR | MB_SYSTEMMODAL);
}

void TPulvik::CloseDialog(bool Wait) {
    const uint8_t ending = Wait ? 1 : 0;
    if (!SendToDialog(mcClose, &ending, sizeof ending) || !Wait) return;
    // The pipe ticks among these messages notice the panel's end closing.  A
    // stop that comes while a tick is busy (the system ending its session
    // during a panel's command) gets no tick: the wait then looks itself.
    const DWORD start = GetTickCount();
    while (FDialogConnected && !FTerminated) {
        if (GetTickCount() - start >= PanelEndWait) {
            DropPanel();
            break;
        }
        Sleep(10);
        ProcessMessages();
        bool waiting;
        uint32_t len;
        if (FDialogConnected && !MsgPeek(FPipe, waiting, len)) DropPanel();
    }
}

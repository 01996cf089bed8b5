// The monitor object: construction, life cycle, main loop, window, timers and
// the settings properties.
#include "monitor/UPS_Obj.h"

#include <objbase.h>

#include <algorithm>

#include "base/Paths.h"
#include "base/Text.h"
#include "base/Thread.h"
#include "monitor/UPS_ObjPure.h"
#include "shared/UPS_Proc.h"

namespace {

// The full path of a file name, "." and ".." resolved; the name itself when
// the platform cannot tell.
std::string FullPathName(const std::string& Name) {
    const std::string full = GetFullPathName1251(Name);
    return full.empty() ? Name : full;
}

int PlatformMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    return MessageBox1251(owner, text, caption, type);
}

BOOL PlatformReadFile(HANDLE file, void* data, DWORD size, DWORD* read) {
    return ReadFile(file, data, size, read, nullptr);
}

// The Windows NT family from major version 4 on.
bool PlatformSupported() {
    const OSVERSIONINFOA vi = GetPlatformVersion();
    return vi.dwPlatformId == VER_PLATFORM_WIN32_NT && vi.dwMajorVersion >= 4;
}

}  // namespace

TMonitorMessageBox MonitorMessageBox = PlatformMessageBox;
TMonitorReadFile MonitorReadFile = PlatformReadFile;

// ---------------------------------------------------------------- construction

TPulvik::TPulvik(const std::string& Suffix) {
    // The state, periods, handles and limits start at their member defaults.
    FSuffix = Trim(Suffix);
    FTaskbarCreatedMsg = RegisterWindowMessageA("TaskbarCreated");
    // A top-level window, not a message-only one: the taskbar, power and
    // end-of-session broadcasts reach only top-level windows.
    FWindow = AllocateHWnd(TWndMethod::Of<&TPulvik::WndProc>(this));
    FFolder = GetDataPath(FWindow, FSuffix);
    FEventsFile = FFolder + EventsFileName;
    FCommandsFile = FFolder + CommandsFileName;
    FStatisticsFile = FFolder + StatFileName;
    FLogFile = FFolder + LogFileName;
    FDialogName = PanelProgramName;
    FDevLogFile.clear();
    // The read thread's hand-overs wake the main thread through this window.
    FSavedWakeHook = WakeMainThread;
    WakeMainThread = TNotifyEvent::Of<&TPulvik::WakeMain>(this);
}

TPulvik::~TPulvik() {
    WakeMainThread = FSavedWakeHook;
    try {
        Stop(true);
    } catch (...) {
    }
    DeallocateHWnd(FWindow);
    FWindow = nullptr;
}

// ---------------------------------------------------------------- handler events

void TPulvik::RaiseNotify(const TNotifyEvent& Handler) {
    if (!Handler) return;
    try {
        Handler(this);
    } catch (...) {
    }
}

void TPulvik::RaiseError(TErrorType ErrorType) {
    if (!FOnError) return;
    try {
        FOnError(this, ErrorType);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- Init / Deinit

bool TPulvik::Init(bool Reload) {
    ClearState(true);
    RaiseNotify(FOnInit);
    if (Reload) {
        FRunning = true;
        return true;
    }
    // The pipe has one instance: a second monitor with the same suffix ends here, silently.
    if (!OpenPipeServer(PipeName(FSuffix))) {
        FRunning = false;
        return false;
    }
    // The shell opens documents and links through COM, which must be set up
    // on the calling thread: the event action "run a program" runs here.
    FComInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    auto folderThere = [this] {
        const DWORD attr = GetFileAttributes1251(FFolder);
        return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
    };
    // Before the log opens them: an older version opened the folder's files
    // to everyone.
    if (folderThere()) FFolderExposed = !SecureDataFolder();
    // The log makes the data folder when it is missing; when it cannot, the
    // log says so and tries again at its next record.
    OpenLog();
    if (folderThere()) OpenDevLog();
    AddTrayIcon();
    FNoAnswerCount = 0;
    FTerminated = false;
    FRunning = true;
    return true;
}

void TPulvik::Deinit(bool Reload) {
    RaiseNotify(FOnDeinit);
    if (!Reload) {
        RemoveTrayIcon();
        ClosePipeServer();
        CloseDevLog();
        // The record that closes this run's stretch of the log, after the pipe is gone.
        AddLog("", lkSeparator);
        CloseLog();
        if (FComInitialized) CoUninitialize();
        FComInitialized = false;
    }
    FCommState = csDeviceFail;
    FRunning = false;
}

// ---------------------------------------------------------------- Run / Stop

void TPulvik::IdentifyUPS() {
    if (GetOpened()) {
        if (Execute(ccUPSInfo, nullptr, 0, &FUPSInfo, sizeof FUPSInfo, nullptr))
            ChangeCommState(csOnline);
        else
            ChangeCommState(csOffline);
    } else {
        ChangeCommState(csDeviceFail);
    }
}

void TPulvik::Run() {
    if (!PlatformSupported()) {
        MonitorMessageBox(FWindow, "Эта программа может работать только под управлением Windows 2000 или выше!",
                          "Ошибка", MB_ICONERROR);
        return;
    }
    if (!Init(false)) return;
    try {
        AddLog("Запуск...", lkInfo);
        if (FFolderExposed) AddLog("Не удалось ограничить доступ к папке данных.", lkWarning);
        ReportRefusedDevLog();
        LoadEvents();
        LoadCommands();
        OpenStatistics();
        // Whatever is queued already (the HID controller's device-change
        // notifications among it) is handled before the UPS is addressed.
        ProcessMessages();
        IdentifyUPS();
        RunEvents(ekStart);
        StartTimers(false);
        MainLoop();
        StopTimers();
        RunEvents(ekExit);
        AddLog("Завершение работы...", lkInfo);
        WriteStatistics();
        CloseStatistics();
        FCommState = csOffline;
        RaiseNotify(FOnDisconnect);
        AddLog("Выход.", lkInfo);
    } catch (...) {
        Deinit(false);
        throw;
    }
    Deinit(false);
}

void TPulvik::Stop(bool Wait) {
    if (!FRunning) return;
    CloseDialog(true);
    PostQuitMessage(0);
    if (Wait) {
        while (FRunning && !FTerminated) {
            Sleep(10);
            ProcessMessages();
        }
    }
}

// ---------------------------------------------------------------- message loops

void TPulvik::Dispatch(MSG& Msg) {
    // A handler of a sent message (delivered inside the fetch) may have raised too.
    RaiseWndProcException();
    TranslateMessage(&Msg);
    DispatchMessageChecked(Msg);
}

// The pumps inside handlers (ProcessMessages, WaitFor) neither log nor show
// what a dispatched message raises: they only end the loop.
void TPulvik::DispatchQuietly(MSG& Msg) {
    try {
        Dispatch(Msg);
    } catch (...) {
        FTerminated = true;
    }
}

void TPulvik::FatalError(const std::string& Message) {
    AddLog("Фатальная ошибка!", lkError);
    MonitorMessageBox(FWindow, FatalErrorText(Message), "Ravek", MB_ICONERROR | MB_SYSTEMMODAL);
    FTerminated = true;
}

void TPulvik::MainLoop() {
    while (!FTerminated) {
        MSG msg;
        if (!FetchMessage(msg)) {
            FTerminated = true;
            break;
        }
        try {
            Dispatch(msg);
        } catch (const std::exception& e) {
            // The run-time errors of the library (an index out of range from
            // .at(), memory) count with our own Exception family here.
            FatalError(e.what());
        }
    }
    // A handler that raised while the box was up must not surface later.
    try {
        RaiseWndProcException();
    } catch (...) {
    }
}

bool TPulvik::FetchMessage(MSG& Msg) {
    while (FPanelAwaited) {
        if (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) return Msg.message != WM_QUIT;
        // The queue is empty: asleep until something new comes, or the connect.
        HANDLE connect = FPipe.FOverlapped.hEvent;
        const DWORD woke = MsgWaitForMultipleObjects(1, &connect, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0)
            PanelCame();
        else if (woke == WAIT_FAILED)
            EndPanelWait();  // the pipe's own period again, and the message as ever
    }
    return GetMessageW(&Msg, nullptr, 0, 0) > 0;
}

void TPulvik::ProcessMessages() {
    MSG msg;
    while (!FTerminated && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            FTerminated = true;
            break;
        }
        DispatchQuietly(msg);
    }
}

bool TPulvik::StopRequested() {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return true;
    if (!FWindow) return false;
    // Posted requests stay queued for the main loop, which acts on them.
    if (PeekMessageW(&msg, FWindow, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) return true;
    return PeekMessageW(&msg, FWindow, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) && LOWORD(msg.wParam) == cmExit;
}

// One WaitFor: the wait for the UPS's reply or for a quiet line, while the
// main thread keeps running the read thread's hand-overs.
//
// Every look into the queue is a call into the platform (under Wine a round
// trip to its server), and a status answer brings sixteen hand-overs.  So the
// sleep ends for any posted message that is waiting, and the queue is
// searched for a stop request only when it ended and no wake-up was there.  A
// message the wait leaves alone (a kicked tick, a tray click) would end that
// sleep at once for ever: once one is found, the sleep ends only for what is
// posted after the wait last asked the queue's state, and each time that is
// something waiting the wait looks again.
class TPulvik::TReplyWait {
public:
    TReplyWait(TPulvik& Mon, void* Arg, bool Wait, TWaitPredicate Predicate)
        : FMon(Mon), FArg(Arg), FWait(Wait), FPredicate(Predicate), FExiting(Mon.FRunning && Mon.FTerminated),
          FOnlyNew(!Mon.FWindow) {}

    void Run() {
        if (!FWait && !WakeUpWaiting()) return;
        for (;;) {
            if (!FExiting && FMon.FTerminated) return;
            // The predicate says anew each time how long the sleep may be.
            FMon.FWaitSleepMs = WaitStepMs;
            TNext next = TakeWakeUp() ? WakeUpTaken() : NoWakeUp();
            if (next == TNext::Sleep && FOnlyNew) next = NewPostsLookedAt();
            if (next == TNext::End) return;
            if (next == TNext::Sleep) SleepUntilWoken();
        }
    }

private:
    // What a step leaves to do: sleep, look into the queue again at once, or
    // end the wait.
    enum class TNext { Sleep, LookAgain, End };

    bool WakeUpWaiting() { return PeekMessageW(&FMsg, FMon.FWindow, WM_WAKEMAIN, WM_WAKEMAIN, PM_NOREMOVE) != 0; }
    bool TakeWakeUp() { return PeekMessageW(&FMsg, FMon.FWindow, WM_WAKEMAIN, WM_WAKEMAIN, PM_REMOVE) != 0; }
    bool PredicateEnds() { return FPredicate && !FPredicate(FArg); }

    // The hand-overs run as the wake-up is dispatched; then the predicate
    // may have its answer.
    TNext WakeUpTaken() {
        // The quit message comes whatever the filter; on the way out the
        // loop has ended already, and a second one changes nothing.
        if (FMsg.message == WM_QUIT) {
            if (FExiting) return TNext::LookAgain;
            FMon.FTerminated = true;
            return TNext::End;
        }
        FMon.DispatchQuietly(FMsg);
        if (PredicateEnds()) return TNext::End;
        // With nothing to wait for, only the wake-ups already waiting are taken.
        if (!FPredicate || !FWait) return WakeUpWaiting() ? TNext::LookAgain : TNext::End;
        return TNext::Sleep;
    }

    TNext NoWakeUp() {
        // The last sleep ended for a message, and no wake-up waits now: it
        // may be a stop request.  Searched for only here, so that the
        // hand-overs of an answer cost no searches of the queue.
        if (FLook) {
            if (StopWaits()) return TNext::End;
            if (!FOnlyNew && PostedWaiting()) FOnlyNew = true;
        }
        // Without its window (closed on the way out) nothing is posted for
        // the hand-overs: they are run from here.
        if (!FMon.FWindow) CheckSynchronize();
        return PredicateEnds() ? TNext::End : TNext::Sleep;
    }

    // While a message the wait leaves alone waits, the sleep ends only for
    // what is posted after this question: what came since the last one (while
    // the hand-overs and the predicate ran) is looked at before it.
    TNext NewPostsLookedAt() {
        // Waiting and posted since the last question: looked at now.
        // Waiting but older: looked at already, or a wake-up whose
        // hand-over has run since (each is posted after its work).
        const DWORD queued = GetQueueStatus(QS_ALLPOSTMESSAGE);
        if ((HIWORD(queued) & QS_ALLPOSTMESSAGE) && (LOWORD(queued) & QS_ALLPOSTMESSAGE)) {
            if (StopWaits()) return TNext::End;
            FLook = false;
            return TNext::LookAgain;
        }
        return TNext::Sleep;
    }

    // Asleep until a message comes, or the predicate may answer otherwise; a
    // predicate that tells nothing is asked every WaitStepMs.  Without the
    // window the hand-overs are looked for in such steps too; without a
    // predicate only a message ends the sleep.
    void SleepUntilWoken() {
        const DWORD sleepMs = !FMon.FWindow ? std::min(FMon.FWaitSleepMs, WaitStepMs)
                              : FPredicate  ? FMon.FWaitSleepMs
                                            : INFINITE;
        FLook =
            MsgWaitForMultipleObjectsEx(0, nullptr, sleepMs,
                                        FOnlyNew ? QS_ALLPOSTMESSAGE | QS_SENDMESSAGE : QS_POSTMESSAGE | QS_SENDMESSAGE,
                                        FOnlyNew ? 0 : MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
    }

    // A stop request waits (the quit message is taken).  The user's stop must
    // not wait for the UPS, however long the time limit; but in the exit
    // sequence, what the exit rules send to the UPS still gets its answer.
    bool StopWaits() {
        if (FExiting) return false;
        if (PeekMessageW(&FMsg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
            FMon.FTerminated = true;
            return true;
        }
        return FMon.StopRequested();
    }

    // A posted message waits (the high word is what waits now, the low word
    // what came since the last such question).  Asked about QS_POSTMESSAGE,
    // whose "new" mark every filtered look clears anyway: the one of
    // QS_ALLPOSTMESSAGE must stay for NewPostsLookedAt.
    static bool PostedWaiting() { return (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0; }

    TPulvik& FMon;
    void* FArg;
    bool FWait;
    TWaitPredicate FPredicate;
    // In the exit sequence the loop has ended already.
    const bool FExiting;
    // The sleep ends only for what is posted since the last question about
    // the queue's state.  Without the window (closed on the way out) from
    // the start: every posted message then is one the wait leaves alone.
    bool FOnlyNew;
    bool FLook = false;  // the last sleep ended for a message
    MSG FMsg{};
};

void TPulvik::WaitFor(void* Arg, bool Wait, TWaitPredicate Predicate) { TReplyWait(*this, Arg, Wait, Predicate).Run(); }

void TPulvik::WakeMain(TObject* Sender) {
    // Once the window is gone (closed on the way out), a wait runs the
    // hand-overs itself; a message without a window would go to the caller.
    if (FWindow) PostMessageW(FWindow, WM_WAKEMAIN, 0, 0);
    if (FSavedWakeHook) FSavedWakeHook(Sender);
}

// ---------------------------------------------------------------- window

void TPulvik::WndProc(TMessage& Message) {
    if (FRunning) {
        switch (Message.Msg) {
        case WM_CLOSE:
        case WM_QUERYENDSESSION: Stop(false); break;
        case WM_COMMAND:
            switch (LOWORD(Message.WParam)) {
            case cmOpenDialog: ShowDialog(); break;
            case cmCloseDialog: CloseDialog(false); break;
            case cmExit: Stop(false); break;
            }
            break;
        case WM_TIMER: {
            const auto id = static_cast<uint8_t>(Message.WParam & 0xFF);
            // The panel's poll request is taken from the queue (run or dropped).
            if (id == tmPoll) FPollKicked = false;
            if (SetTimerBusy(id, true)) {
                try {
                    switch (id) {
                    case tmPoll: Poll(); break;
                    case tmPipe: ServicePipe(); break;
                    case tmStat: WriteStatistics(); break;
                    }
                } catch (...) {
                    SetTimerBusy(id, false);
                    throw;
                }
                SetTimerBusy(id, false);
            }
            break;
        }
        case WM_POWERBROADCAST:
            if (Message.WParam == PBT_APMRESUMEAUTOMATIC) {
                AddLog("Установка связи с UPS после пробуждения системы...", lkInfo);
                Reopen();
                IdentifyUPS();
            }
            break;
        case WM_TRAYICON:
            if (Message.LParam == WM_LBUTTONDOWN || Message.LParam == NIN_BALLOONUSERCLICK)
                ShowDialog();
            else if (Message.LParam == WM_RBUTTONDOWN)
                ShowTrayMenu();
            break;
        case WM_WAKEMAIN:
            // The read thread's hand-overs run here, at once.
            CheckSynchronize();
            break;
        default:
            if (FTaskbarCreatedMsg != 0 && Message.Msg == FTaskbarCreatedMsg) ReAddTrayIcon();
            break;
        }
    }
    HWND wnd = FWindow;
    // DefWindowProc on WM_CLOSE destroys the window: the handle is not used again.
    if (Message.Msg == WM_NCDESTROY) FWindow = nullptr;
    Message.Result = DefWindowProcW(wnd, Message.Msg, Message.WParam, Message.LParam);
}

// ---------------------------------------------------------------- timers

void TPulvik::StartTimers(bool OnBattery) {
    const uint32_t periods[3] = {OnBattery ? FFailInterval : FInterval, FSignalCheckInterval, FStatInterval};
    for (uint8_t id = tmPoll; id <= tmStat; ++id) {
        TTimerSlot& t = Timer(id);
        t.Busy = false;
        const uint32_t period = periods[id - 1];
        t.Handle = period > 0 ? SetTimer(FWindow, id, period, nullptr) : 0;
    }
}

void TPulvik::StopTimers() {
    for (uint8_t id = tmPoll; id <= tmStat; ++id) {
        TTimerSlot& t = Timer(id);
        if (t.Handle != 0) {
            KillTimer(FWindow, id);
            t.Handle = 0;
            t.Busy = false;
        }
    }
}

void TPulvik::RestartTimer(TTimerId Id, uint32_t Period) {
    TTimerSlot& t = Timer(Id);
    if (t.Handle != 0) {
        KillTimer(FWindow, Id);
        t.Handle = 0;
    }
    if (Period > 0) t.Handle = SetTimer(FWindow, Id, Period, nullptr);
}

bool TPulvik::SetTimerBusy(uint8_t Id, bool Busy) {
    if (Id < tmPoll || Id > tmStat) return false;  // no timer of ours
    TTimerSlot& t = Timer(Id);
    if (t.Handle == 0 || t.Busy == Busy) return false;
    t.Busy = Busy;
    return true;
}

// ---------------------------------------------------------------- settings properties

void TPulvik::SetInterval(uint32_t Value) {
    if (Value == FInterval) return;
    FInterval = RaisePeriod(Value, MinPollInterval);
    if (Timer(tmPoll).Handle != 0 && !HasFlag(FStatus.FFlags, sfACFail)) RestartTimer(tmPoll, FInterval);
}

void TPulvik::SetFailInterval(uint32_t Value) {
    if (Value == FFailInterval) return;
    FFailInterval = RaisePeriod(Value, MinFailInterval);
    if (Timer(tmPoll).Handle != 0 && HasFlag(FStatus.FFlags, sfACFail)) RestartTimer(tmPoll, FFailInterval);
}

void TPulvik::SetStatInterval(uint32_t Value) {
    if (Value == FStatInterval) return;
    FStatInterval = RaisePeriod(Value, MinStatInterval);
    if (Timer(tmStat).Handle != 0) RestartTimer(tmStat, FStatInterval);
}

void TPulvik::SetSignalCheckInterval(uint32_t Value) {
    if (Value == FSignalCheckInterval) return;
    FSignalCheckInterval = RaisePeriod(Value, MinSignalCheckInterval);
    if (Timer(tmPipe).Handle != 0) RestartTimer(tmPipe, FSignalCheckInterval);
}

// A data file's name: only its file-name part counts, in the data folder.
void TPulvik::SetDataFileName(std::string& Field, const std::string& Value, const char* Refusal) {
    if (GetOpened()) throw EUPSException(Refusal);
    Field = FFolder + ExtractFileName(Value);
}

void TPulvik::SetEventsFile(const std::string& Value) { SetDataFileName(FEventsFile, Value, ErrChangeWhileOpenedA); }

void TPulvik::SetCommandsFile(const std::string& Value) {
    SetDataFileName(FCommandsFile, Value, ErrChangeWhileOpenedA);
}

void TPulvik::SetLogFile(const std::string& Value) { SetDataFileName(FLogFile, Value, ErrChangeWhileOpenedA); }

void TPulvik::SetStatisticsFile(const std::string& Value) {
    SetDataFileName(FStatisticsFile, Value, ErrChangeWhileOpenedB);
}

void TPulvik::SetDevLogFile(const std::string& Value) {
    if (GetOpened()) throw EUPSException(ErrChangeWhileOpenedB);
    FDevLogFile.clear();
    FDevLogRefused.clear();
    if (Value.empty()) return;
    // A name alone lies in the data folder; a path (a relative one against the
    // current folder) must lead there too.  The device log is written with
    // this program's rights, so it may reach no other file.
    const std::string path = FullPathName(Value.find('\\') != std::string::npos ? Value : FFolder + Value);
    const std::string name = path.substr(std::min(path.size(), FFolder.size()));
    const bool inFolder = path.size() > FFolder.size() &&
                          SamePathText1251(std::string_view(path).substr(0, FFolder.size()), FFolder) &&
                          name.find_first_of("\\/:") == std::string::npos;
    if (!inFolder)
        FDevLogRefused = "Журнал устройства отключен, путь вне папки данных: " + Value;
    else if (IsDataFileName(name))
        FDevLogRefused = "Журнал устройства отключен, это файл данных программы: " + Value;
    else
        FDevLogFile = path;
}

// The files the two programs keep in the data folder, by the panel's names
// and the monitor's: the device log written over one of them would spoil it.
bool TPulvik::IsDataFileName(const std::string& Name) const {
    const std::string upper = UpperCaseAscii(Name);
    for (const std::string& own : {ExtractFileName(FEventsFile), ExtractFileName(FCommandsFile),
                                   ExtractFileName(FLogFile), ExtractFileName(FStatisticsFile)})
        if (UpperCaseAscii(own) == upper) return true;
    for (const char* own : DataFileNames)
        if (UpperCaseAscii(own) == upper) return true;
    return false;
}

void TPulvik::ReportRefusedDevLog() {
    if (FDevLogRefused.empty()) return;
    AddLog(FDevLogRefused, lkWarning);
    FDevLogRefused.clear();
}

void TUpsUSBMon::SetDevice(const std::string& Value) {
    if (GetOpened()) throw EUPSException(ErrChangeWhileOpenedB);
    // Another device is another UPS: its time on battery is its own.
    if (UpperCaseAscii(Value) != UpperCaseAscii(FDevice)) FBattClock = TBatteryClock();
    FDevice = Value;
}

void TPulvik::SetDeviceInfo(const std::string& Vendor, const std::string& Product, const std::string& Serial) {
    FDeviceInfo.FVendor.Assign(Trim(Vendor));
    FDeviceInfo.FProduct.Assign(Trim(Product));
    FDeviceInfo.FSerial.Assign(Trim(Serial));
}

// ---------------------------------------------------------------- the descendants' constructors

TUpsMon::TUpsMon(const std::string& Suffix) : TPulvik(Suffix) { FTimeout = skTimeOut.Default; }

// TUpsUSBMon's is with its transport (UPS_ObjUSB.cpp).

// The monitor classes: TPulvik (life cycle, window, timers, settings, pipe
// server, tray, files, events, link state) > TUpsMon (UPS command protocol) >
// TUpsUSBMon (USB HID bridge transport).  The program's own class TMonApp
// derives from TUpsUSBMon (Pulvik.h).
//
// The unit is split by concern over several files:
//   UPS_Obj.cpp         construction, life cycle, main loop, window, timers, settings properties
//   UPS_ObjFiles.cpp    data folder, log, statistics, device log, event and command lists
//   UPS_ObjPipe.cpp     pipe server
//   UPS_ObjTray.cpp     notification-area icon, tool tip, menu, balloon
//   UPS_ObjPoll.cpp     polling and link state
//   UPS_ObjEvents.cpp   event rules and their actions
//   UPS_ObjProtocol.cpp UPS command protocol
//   UPS_ObjUSB.cpp      USB HID bridge transport
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/Classes.h"
#include "base/Handles.h"
#include "base/SysUtils.h"
#include "base/UtilWindow.h"
#include "monitor/UPS_PollPure.h"
#include "monitor/UPS_RxFifo.h"
#include "shared/UPS_Names.h"
#include "shared/UPS_Sync.h"
#include "shared/UPS_Types.h"

class THidDeviceController;
class THidDevice;
class THidPlatformHold;

// Raised only by the property setters, while a device is open.
class EUPSException : public Exception {
public:
    using Exception::Exception;
};

// The two texts, spelt as the monitor has always raised them.
inline constexpr char ErrChangeWhileOpenedA[] = "Can't changhe this property while Opened = True";
inline constexpr char ErrChangeWhileOpenedB[] = "Can't change this property while Opened = True";

enum TErrorType : uint8_t { erUnableInit = 0, erNoAnswer = 1 };
using TErrorEvent = TEvent<void(TObject* Sender, TErrorType ErrorType)>;

// The monitor's timers, by identifier.
enum TTimerId : uint8_t { tmPoll = 1, tmPipe = 2, tmStat = 3 };

struct TTimerSlot {
    UINT_PTR Handle;  // what SetTimer returned; 0 = stopped
    bool Busy;        // the timer's handler is running
};

// The argument a UPS exchange hands to its reply wait.
struct TAnswerWait {
    uint32_t Expected;
    uint32_t StartTick;
};

// A file the monitor appends to for the whole run (the log, the statistics
// file).  One that cannot be opened or written is not given up: it is tried
// again at its next record, and its trouble is said once.
struct TAppendedFile {
    bool Wanted = false;    // opened at start and not closed yet at exit
    bool Troubled = false;  // its trouble has been said, and nothing has reached it since
    // Records that have not reached the file yet, oldest first; a few are
    // kept, so that a file that comes back gets them (the note of its
    // trouble among them) before the next one.
    std::deque<std::vector<uint8_t>> Backlog;
    // Records made while the backlog was full, which never reach the file.
    uint64_t Lost = 0;
};

// The predicate of WaitFor: true = keep waiting.  A predicate whose answer
// can change by time alone (a time limit) tells the wait, through
// AskAgainAfter, how long it may sleep before it asks again; without that
// the wait asks every WaitStepMs.  A hand-over wakes the wait in any case.
using TWaitPredicate = TEvent<bool(void* Arg)>;
constexpr uint32_t WaitStepMs = 10;

// Messages of the hidden window.
constexpr UINT WM_TRAYICON = WM_USER;      // tray-icon callback
constexpr UINT WM_WAKEMAIN = WM_USER + 1;  // run the queued hand-overs of other threads

// Seams between the monitor and the few platform calls a test must not let
// through: the product calls the platform, a test puts its own in their place
// (writes to the data files go through the shared DataFileWrite).
// Texts are code page 1251.
using TMonitorMessageBox = int (*)(HWND owner, const std::string& text, const std::string& caption, UINT type);
extern TMonitorMessageBox MonitorMessageBox;
// The read of a log's or statistics file's header at start.
using TMonitorReadFile = BOOL (*)(HANDLE file, void* data, DWORD size, DWORD* read);
extern TMonitorReadFile MonitorReadFile;
// The millisecond tick count by which a UPS exchange times its reply wait.
using TMonitorTickCount = uint32_t (*)();
extern TMonitorTickCount MonitorTickCount;
// The notification-area call, handed the record the monitor keeps (its
// texts in code page 1251).
using TMonitorNotifyIcon = BOOL (*)(DWORD message, const NOTIFYICONDATAA& data);
extern TMonitorNotifyIcon MonitorNotifyIcon;
// The platform's major version: below 5 the shell shows no balloons.
using TMonitorMajorVersion = DWORD (*)();
extern TMonitorMajorVersion MonitorMajorVersion;
// The power actions: ExitWindowsEx, and SetSuspendState called at the entry
// point that was looked up in powrprof.dll.
using TMonitorExitWindows = BOOL (*)(UINT flags, DWORD reason);
extern TMonitorExitWindows MonitorExitWindows;
using TMonitorSuspend = BOOLEAN (*)(FARPROC entry, BOOLEAN hibernate, BOOLEAN force, BOOLEAN disableWakeEvent);
extern TMonitorSuspend MonitorSuspend;

class TPulvik : public TObject {
public:
    explicit TPulvik(const std::string& Suffix);
    ~TPulvik() override;

    // Virtual operations, in slot order.
    virtual void Reopen() = 0;                                                   // 0
    virtual std::string GetDeviceName() = 0;                                     // 1
    virtual std::string GetDeviceText() = 0;                                     // 2
    virtual bool GetOpened() = 0;                                                // 3
    virtual bool Execute(TCommandCode Code, const void* Data, uint32_t DataLen,  // 4
                         void* OutBuf, uint32_t OutSize, uint32_t* OutCount) = 0;
    virtual void ProcessMessages();                                        // 5
    virtual void WaitFor(void* Arg, bool Wait, TWaitPredicate Predicate);  // 6
    virtual bool Init(bool Reload);                                        // 7
    virtual void Deinit(bool Reload);                                      // 8

    // Life cycle and main loop.
    void Run();
    void Stop(bool Wait);
    // A request to end is waiting in the queue (the quit message, a close
    // message or the tray menu's "Завершить" for the window).
    bool StopRequested();
    // Called by a predicate of WaitFor that answers "keep waiting": its answer
    // will not change by time alone within Ms milliseconds.
    void AskAgainAfter(uint32_t Ms) { FWaitSleepMs = Ms; }
    void WndProc(TMessage& Message);
    void WakeMain(TObject* Sender);

    // Timers.
    void StartTimers(bool OnBattery);
    void StopTimers();
    void RestartTimer(TTimerId Id, uint32_t Period);
    bool SetTimerBusy(uint8_t Id, bool Busy);
    bool KickTimer(TTimerId Id);  // false when the tick could not be posted

    // Published properties.
    uint32_t Interval() const { return FInterval; }
    void SetInterval(uint32_t Value);
    uint32_t FailInterval() const { return FFailInterval; }
    void SetFailInterval(uint32_t Value);
    uint32_t StatInterval() const { return FStatInterval; }
    void SetStatInterval(uint32_t Value);
    const std::string& EventsFile() const { return FEventsFile; }
    void SetEventsFile(const std::string& Value);
    const std::string& CommandsFile() const { return FCommandsFile; }
    void SetCommandsFile(const std::string& Value);
    const std::string& LogFile() const { return FLogFile; }
    void SetLogFile(const std::string& Value);
    const std::string& DevLogFile() const { return FDevLogFile; }
    void SetDevLogFile(const std::string& Value);
    uint32_t SignalCheckInterval() const { return FSignalCheckInterval; }
    void SetSignalCheckInterval(uint32_t Value);
    const std::string& StatisticsFile() const { return FStatisticsFile; }
    void SetStatisticsFile(const std::string& Value);
    TCommState CommState() const { return FCommState; }
    bool Terminated() const { return FTerminated; }
    const std::string& Folder() const { return FFolder; }
    const std::string& DialogName() const { return FDialogName; }
    void SetDialogName(const std::string& Value) { FDialogName = Value; }
    std::string DeviceName() { return GetDeviceName(); }
    bool Opened() { return GetOpened(); }
    uint16_t MaxNoAnswer() const { return FMaxNoAnswer; }
    void SetMaxNoAnswer(uint16_t Value) { FMaxNoAnswer = Value; }
    const TNotifyEvent& OnInit() const { return FOnInit; }
    void SetOnInit(TNotifyEvent Value) { FOnInit = Value; }
    const TNotifyEvent& OnDeinit() const { return FOnDeinit; }
    void SetOnDeinit(TNotifyEvent Value) { FOnDeinit = Value; }
    const TNotifyEvent& OnConnect() const { return FOnConnect; }
    void SetOnConnect(TNotifyEvent Value) { FOnConnect = Value; }
    const TNotifyEvent& OnDisconnect() const { return FOnDisconnect; }
    void SetOnDisconnect(TNotifyEvent Value) { FOnDisconnect = Value; }
    const TErrorEvent& OnError() const { return FOnError; }
    void SetOnError(TErrorEvent Value) { FOnError = Value; }

    HWND Window() const { return FWindow; }
    const std::string& Suffix() const { return FSuffix; }
    void SetDeviceInfo(const std::string& Vendor, const std::string& Product, const std::string& Serial);

    // Monitor files.
    bool CreateDataFolder(const std::string& Path);
    // Gives the data folder and each file in it the list that lets only this
    // user, the administrators and the system change them; false when a list
    // could not be set.
    bool SecureDataFolder();
    // The record that says why the device log is off, once per refused name.
    void ReportRefusedDevLog();
    void OpenLog();
    bool ResetLog();
    void AddLog(const std::string& Text, TLogKind Kind);
    void CloseLog();
    void OpenStatistics();
    bool ResetStatistics();
    void WriteStatistics();
    void CloseStatistics();
    void OpenDevLog();
    void WriteDevLog(const std::string& Text, bool LineBreak);
    void CloseDevLog();
    void LoadEvents();
    void LoadCommands();

    // Pipe server.
    bool OpenPipeServer(const std::string& Name);
    void ClosePipeServer();
    void ServicePipe();
    void HandleRequest(uint8_t Code, const uint8_t* Payload, uint32_t Len);
    bool SendToDialog(TMessageCode Code, const void* Data, uint32_t Size);
    bool SendDeviceInfo();
    void ShowDialog();
    void CloseDialog(bool Wait);
    // Parts of the above: the settings road of mcReload, the connection flag
    // with its menu item, and the reset for the next panel.
    void ReloadOptions();
    void SetDialogConnected(bool Connected);
    void DropPanel();
    // While no panel is connected the pipe tick has nothing to do but look
    // for one: the tick is slowed and the main loop waits for the connect
    // itself (WaitForPanel); the connect (PanelCame) or a tick that sees
    // the panel (EndPanelWait) ends that.
    void WaitForPanel();
    void PanelCame();
    void EndPanelWait();
    // The next message for the main loop, as GetMessage fetches it (false
    // for the quit message and a failed fetch); while a panel is awaited,
    // its connect is taken on the way.
    bool FetchMessage(MSG& Msg);

    // Notification-area icon, tool tip and menu.
    void AddTrayIcon();
    void UpdateTrayIcon(const std::string& IconName, const std::string& Tip);
    void ReAddTrayIcon();
    void RemoveTrayIcon();
    HMENU CreateTrayMenu();
    void ShowTrayMenu();
    void ShowBalloon(const std::string& Text);
    void GetTrayIconName(TStatusFlags Flags, std::string& Name, float Charge);
    void GetTrayTip(TStatusFlags Flags, std::string& Tip, float Charge);

    // Polling and link state.
    void Poll();
    void ChangeCommState(TCommState State);
    void UpdateBatteryTime();
    void ClearState(bool ClearDeviceInfo);
    static int CompareBytes(const void* A, const void* B, std::size_t Count);
    // Brings the link state up to date: start, resume from sleep, options reload.
    void IdentifyUPS();

    // Event rules and actions.
    void RunEvents(TEventKind Kind);
    // The rules of a poll after a successful status read: Fired as
    // StatusTransitions (UPS_Rules.h) gives it, Old the status before the read.
    void RunStatusEvents(const TStatusRec& Old, uint16_t Fired);
    void TryAction(const TEventRec& Event);
    void TestEvent(uint32_t Id);
    void PerformAction(const TEventRec& Event);
    bool RunCommand(const TCommandRec& Command);
    std::string ExpandMacros(const std::string& Text, bool Formatted);
    bool EvalExpression(const TStatusRec& Old, const std::string& Expression);
    static bool CompareValues(TExprOp Op, float Value, float Threshold);
    bool ExitSystem(UINT Flags);
    bool EnableShutdownPrivilege();
    bool Hibernate();
    static void SplitCommandLine(const std::string& Line, std::string& Program, std::string& Params);

protected:
    // Handler events run inside a guard that discards whatever they raise.
    void RaiseNotify(const TNotifyEvent& Handler);
    void RaiseError(TErrorType ErrorType);
    void SetDataFileName(std::string& Field, const std::string& Value, const char* Refusal);
    bool IsDataFileName(const std::string& Name) const;
    // The log and the statistics file: opening (true when open; a note to log
    // afterwards in Note), appending through the backlog, and saying a
    // trouble once.
    bool DataFolderReady();
    bool OpenAppended(TFileHandle& Handle, TAppendedFile& File, const std::string& Name, TFileKind Kind, DWORD Size,
                      std::string& Note);
    void Append(TFileHandle& Handle, TAppendedFile& File, const std::string& Name, TFileKind Kind, const void* Rec,
                DWORD Size);
    void FlushBacklog(TFileHandle& Handle, TAppendedFile& File, const std::string& Name, TFileKind Kind, DWORD Size);
    void SayTrouble(bool& Troubled, const std::string& Text);
    template <class Rec> void LoadList(const std::string& Path, std::vector<Rec>& List, const char* What);
    TTimerSlot& Timer(uint8_t Id) { return FTimers.at(CheckedIndex(static_cast<long long>(Id) - 1, FTimers.size())); }

    HWND FWindow = nullptr;
    std::string FDialogName;
    std::string FFolder;
    std::string FEventsFile;
    std::string FCommandsFile;
    std::string FLogFile;
    std::string FStatisticsFile;
    std::string FDevLogFile;
    std::string FDevLogRefused;  // the record for a refused DevLog, until written
    std::string FSuffix;
    TPipeEndpoint FPipe;
    bool FPanelAwaited = false;  // the main loop watches the pipe's connect; the tick is slowed meanwhile
    TMenuHandle FMenu;
    std::array<TTimerSlot, 3> FTimers{};
    // Files a failed run left open (its exit sequence never came) go with the object.
    TFileHandle FStatHandle;
    TFileHandle FLogHandle;
    TFileHandle FDevLogHandle;
    TAppendedFile FLogState, FStatState;
    bool FFolderTroubled = false;  // that the data folder cannot be made has been said
    NOTIFYICONDATAA FTrayData{};
    bool FRunning = false;
    bool FEventsSuspended = false;
    bool FDialogConnected = false;
    bool FPollKicked = false;     // a poll tick asked for by the panel waits in the queue
    bool FFolderExposed = false;  // the data folder's access list could not be set
    bool FTerminated = true;
    uint32_t FWaitSleepMs = WaitStepMs;  // how long WaitFor may sleep before it asks its predicate again
    bool FComInitialized = false;        // Init set up COM on this thread; Deinit takes it down
    TCommState FCommState = csDeviceFail;
    uint32_t FInterval = skInterval.Default;
    uint32_t FFailInterval = skFailInterval.Default;
    uint32_t FStatInterval = skStatInterval.Default;
    uint32_t FSignalCheckInterval = skSignalCheckInterval.Default;
    UINT FTaskbarCreatedMsg = 0;
    uint16_t FMaxNoAnswer = skMaxNoAnswer.Default;
    uint16_t FNoAnswerCount = 0;
    TEventArray FEvents;
    TCommandArray FCommands;
    TStatusRec FStatus{};
    TDeviceInfoRec FDeviceInfo{};
    TUPSInfoRec FUPSInfo{};
    TBatteryClock FBattClock;  // the stretch on battery, across lost links and reloads
    TNotifyEvent FSavedWakeHook;
    TNotifyEvent FOnInit;
    TNotifyEvent FOnDeinit;
    TNotifyEvent FOnConnect;
    TNotifyEvent FOnDisconnect;
    TErrorEvent FOnError;

private:
    // Translates and dispatches; an exception that a window method raised
    // comes out here, not through the platform's frames.
    void Dispatch(MSG& Msg);
    void DispatchQuietly(MSG& Msg);
    // The steps of one WaitFor (UPS_Obj.cpp).
    class TReplyWait;
    void MainLoop();
    void FatalError(const std::string& Message);
};

class TUpsMon : public TPulvik {
public:
    explicit TUpsMon(const std::string& Suffix);

    bool Execute(TCommandCode Code, const void* Data, uint32_t DataLen, void* OutBuf, uint32_t OutSize,
                 uint32_t* OutCount) override;                                       // 4
    virtual uint32_t InCount() = 0;                                                  // 9
    virtual bool ReadData(void* Buf, uint32_t Count, uint32_t& Read) = 0;            // 10
    virtual bool WriteData(const void* Buf, uint32_t Count, uint32_t& Written) = 0;  // 11

    uint32_t Timeout() const { return FTimeout; }
    void SetTimeout(uint32_t Value) { FTimeout = Value; }

    bool DoCommand(TCommandCode Code, const void* Data, uint32_t DataLen, void* OutBuf, uint32_t OutSize,
                   uint32_t* OutCount);
    bool AnswerPending(void* Arg);
    static void HexDump(const void* Buf, std::size_t Offset, std::size_t Count, std::string& S);

protected:
    // One identification exchange: the 16 bytes of a status packet at Packet.
    bool ReadIdentification(uint8_t* Packet);
    // The predicate of the wait for a quiet line (TQuietLine).
    bool LineBusy(void* Arg);

    uint32_t FTimeout = skTimeOut.Default;
    // What the UPS sends may still belong to an exchange that failed, or to a
    // line that was just opened: the next command lets the line fall quiet
    // first and drops what came.
    bool FLineUnsettled = false;
    // The model and rating bytes of the last trusted identification; a status
    // packet with others is no reading of this UPS.
    std::array<uint8_t, 3> FIdentity{};
    bool FIdentityKnown = false;
};

class TUpsUSBMon : public TUpsMon {
public:
    explicit TUpsUSBMon(const std::string& Suffix);
    ~TUpsUSBMon() override;

    void Reopen() override;                                                       // 0
    std::string GetDeviceName() override;                                         // 1
    std::string GetDeviceText() override;                                         // 2
    bool GetOpened() override;                                                    // 3
    void WaitFor(void* Arg, bool Wait, TWaitPredicate Predicate) override;        // 6
    bool Init(bool Reload) override;                                              // 7
    void Deinit(bool Reload) override;                                            // 8
    uint32_t InCount() override;                                                  // 9
    bool ReadData(void* Buf, uint32_t Count, uint32_t& Read) override;            // 10
    bool WriteData(const void* Buf, uint32_t Count, uint32_t& Written) override;  // 11

    const std::string& Device() const { return FDevice; }
    void SetDevice(const std::string& Value);

    // Handlers of the HID controller's events.
    void DeviceArrival(THidDevice* HidDev);
    void DeviceRemoval(THidDevice* HidDev);
    bool DeviceEnumerate(THidDevice* HidDev, int Idx);
    void DeviceData(THidDevice* HidDev, uint8_t ReportID, const void* Data, uint16_t Size);
    void DeviceDataError(THidDevice* HidDev, uint32_t Error);

protected:
    void InitDevice(THidDevice* HidDev);
    void CloseDevice();
    void FifoReserve(uint32_t N);
    void FifoAppend(const void* Src, uint32_t N);
    void FifoTake(void* Dst, uint32_t N);

    std::string FDevice;
    TRxFifo FRxFifo;  // received bytes, oldest first
    std::unique_ptr<THidDeviceController> FHidCtl;
    // The device libraries stay bound from the start of the run to its end:
    // a settings reload frees the controller and makes a new one.
    std::unique_ptr<THidPlatformHold> FPlatformHold;
    THidDevice* FHidDev = nullptr;
    uint8_t FReportLen = 0;
    std::vector<uint8_t> FReport;
};

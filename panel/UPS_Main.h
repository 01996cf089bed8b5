// The control panel's main window, the hub of the panel: start-up and end,
// the pipe client that links it to the running monitor, the link state on
// screen, the wait window, the pages and the About page.  Its state is its
// own: the pages are its member functions, and the forms it opens (the
// editors, the diagram, the help) are handed what they use, the owner
// window, the lists, the data folder and the settings, when it opens them.
//
// Pages: each page of pcMain is a template of its own (resources/forms/ts*.rc,
// identifiers in ts*.h).  What its template cannot say, the page sets in its
// Init...Page member (fonts, colours, handler bindings with OnCommand and
// OnNotify), which the constructor runs before FormCreate.  Each page's
// operations live in a UPS_Main<Page>.cpp of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/IniFiles.h"
#include "panel/Forms.h"
#include "panel/UPS_LogList.h"
#include "resources/RavekForms.h"
#include "shared/UPS_Names.h"
#include "shared/UPS_Sync.h"
#include "shared/UPS_Types.h"

class TWaitForm;
class THelpForm;
class TArcMetter;
class TRezMetter;
class THidDevice;

// The pages of pcMain, in their order.
enum TMainPage : int { tsStatus = 0, tsAdditional, tsEvents, tsLog, tsTerminal, tsOptions, tsAbout };

// The ranges of the options' spin edits: the start-up brings the settings
// into them (StatInterval in seconds).
struct TSpinRange {
    int Min, Max;
};
constexpr TSpinRange seIntervalRange{skInterval.Min, skInterval.Max},
    seFastIntervalRange{skFailInterval.Min, skFailInterval.Max},
    seFlushIntervalRange{skStatInterval.Min / 1000, skStatInterval.Max / 1000},
    seTimeoutRange{skTimeOut.Min, skTimeOut.Max};

// The autorun value of the monitor lies under this key.
constexpr char AutorunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

class TMainForm : public TForm {
public:
    // Makes the window, hidden, and runs FormCreate, which shows it; a start
    // that fails asks the application to end and leaves the window hidden.
    TMainForm();
    // Runs FormDestroy.
    ~TMainForm() override;

private:
    // The panel's tests set the lists and read what the pages hold
    // (tests/common/MainFormTestAccess.h).
    friend struct TMainFormTestAccess;

    // ---------------------------------------------------------------- state
    TPipeEndpoint FPipe;             // client end of the monitor's pipe
    std::string FSuffix;             // the "/Suffix" value, trimmed
    std::string FDataDir;            // the data folder, with its trailing backslash
    std::unique_ptr<TIniFile> FIni;  // FDataDir + SettingsFileName, from start-up to destruction
    std::string FDevice;             // interface path of the chosen HID device
    bool FOnline = false;            // the last link state received is csOnline
    std::unique_ptr<TWaitForm> FWaitForm;
    // The wait window holds the main window disabled: it cannot be closed.
    // A modal editor or box disables it too, and does not hold it so.
    bool FWaitHoldsMain = false;
    THelpForm* FHelpForm = nullptr;  // set back to null by the help form when it goes
    TEventArray FEvents;
    TCommandArray FCommands;
    std::unique_ptr<TArcMetter> FInpVoltMetter;
    std::unique_ptr<TArcMetter> FOutVoltMetter;
    std::unique_ptr<TRezMetter> FInFreqMetter;
    std::unique_ptr<TRezMetter> FOutFreqMetter;
    HIMAGELIST ilIcons = nullptr;  // one image per TLogKind; the log list owns it
    TLogList FLog;                 // the rows of lvLog, which asks for those it draws

public:
    // ---------------------------------------------------------------- components
    TPageControl pcMain;
    TTimer tmrSignalCheck;  // the pipe tick; disabled until the start has succeeded

    // ---------------------------------------------------------------- the monitor link
    bool OpenPipe(const std::string& Name);  // "\\.\pipe\" + Name
    bool ClosePipe();                        // false when it was not open
    // The requests of the pages; the result is the send's.
    bool SendReload(TReloadKind Kind);
    bool SendTestEvent(uint32_t Id);
    // One notification: a code or payload size the panel does not accept is
    // dropped without a word.
    void HandleNotification(uint8_t Code, const uint8_t* Data, uint32_t Size);
    // Every state change empties and greys the status and information
    // displays; the records of the new state fill them afterwards.
    void SetCommState(TCommState State, bool UpdateCaption);
    // "Pulvik" or "Pulvik_" + suffix; under HKEY_CURRENT_USER from Windows
    // major version 6 on, else under HKEY_LOCAL_MACHINE.
    std::string AutorunValueName() const;
    HKEY AutorunRoot() const;

    // ---------------------------------------------------------------- wait window
    void ShowWait(bool DisableMain, const std::string& Text);
    bool IsWaiting() const;
    void HideWait();  // also enables the main window and brings it to the front

    // ---------------------------------------------------------------- handlers
    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    bool FormHelp(WORD Command, LONG_PTR Data, bool& CallHelp);
    void tmrSignalCheckTimer(TObject* Sender);
    void lblCalHomePageClick(HWND Sender);

    // ---------------------------------------------------------------- operations of the pages
    // Status and information pages.
    void ShowStatus(const TStatusRec& Rec);
    void ShowDeviceInfo(const TDeviceInfoRec& Rec);
    void ShowUPSInfo(const TUPSInfoRec& Rec);
    // The four gauges: made and put on their holder panels at start-up,
    // reset by each link state (enabled := Online; voltage gauges to their
    // minimum, frequency gauges to the middle of their range), freed at the end.
    void CreateMetters();
    void ResetMetters(bool Online);
    void FreeMetters();
    // Options, device list, autorun.
    void RefreshDevices();
    void ClearDeviceList();
    void cbAutorunClick(HWND Sender);
    bool HidEnumerate(THidDevice* HidDev, int Idx);  // OnEnumerate: one device; always true
    void btnRefreshDevicesClick(HWND Sender);
    void btnApplyClick(HWND Sender);
    void SpinEditExit(HWND Sender);  // a spin edit's text back into its range
    // The drop-down handler of the panel's combo boxes; the other forms call
    // AdjustDropDownWidth with their own: the list opens as wide as its widest
    // item + 25 pixels, never narrower than the box.
    void FixCombo(HWND Sender);
    static void AdjustDropDownWidth(HWND Combo);
    // Event and command lists.
    void LoadEvents(const std::string& FileName);
    // The event list page: FEvents and lvEvents row for row, found by identifier
    // from the last; SaveEvents reports a failure itself.
    void SaveEvents(const std::string& FileName);
    void AddEvent(const TEventRec& Rec);
    void UpdateEvent(const TEventRec& Rec);
    void DeleteEvent(uint32_t Id);
    // The list texts; false (the texts then unused) for a kind or action out of range.
    static bool DescribeEvent(const TEventRec& Rec, std::string& Kind, std::string& Action);
    void btnNewEventClick(HWND Sender);
    void btnEditEventClick(HWND Sender);
    void btnDelEventClick(HWND Sender);
    void btnUpClick(HWND Sender);
    void btnDownClick(HWND Sender);
    void btnTestClick(HWND Sender);
    LRESULT lvEventsDblClick(HWND Sender, NMHDR& Header);
    LRESULT lvEventsItemChanged(HWND Sender, NMHDR& Header);
    LRESULT lvEventsOwnerData(HWND Sender, NMHDR& Header);
    uint32_t EventRowId(int Row) const;  // the identifier of row Row's record
    void lvEventsSelectItem(int Row, bool Selected);
    void LoadCommands(const std::string& FileName);
    // The command list ("Дополнительно"): rows in the order of FCommands, each
    // row's data the record's identifier; records are found from the last.
    void SaveCommands(const std::string& FileName);
    void AddCommand(TCommandRec Rec);
    void UpdateCommand(TCommandRec Rec);
    // False, with nothing changed, while an event rule runs the command.
    bool DeleteCommand(uint32_t Id);
    void ExecuteCommand(uint32_t Id);
    void btnExecuteCommandClick(HWND Sender);
    void btnNewCommandClick(HWND Sender);
    void btnEditCommandClick(HWND Sender);
    void btnDelCommandClick(HWND Sender);
    void lvCommandsDblClick(HWND Sender);
    void lvCommandsSelectItem(int Item, bool Selected);
    uint32_t CommandRowId(int Row) const;  // the identifier of row Row's record
    // Log and terminal.
    void LoadLog(const std::string& FileName);
    void AddLogRecord(const TLogRec& Rec);
    // The list's questions about its rows: their texts and images, and the row whose caption is typed.
    LRESULT lvLogOwnerData(HWND Sender, NMHDR& Header);
    void cbFilterChange(HWND Sender);
    void btnClearLogClick(HWND Sender);
    void btnDiagClick(HWND Sender);
    // Writes a reply line on the terminal and ends the wait state.
    void TerminalOutput(const std::string& Text, TColor Color);
    // A character typed on the terminal: Key 0 drops it; Enter on the last
    // line sends that line to the UPS.
    void reTerminalKeyPress(HWND Sender, wchar_t& Key);

protected:
    void DoClose(TCloseAction& Action) override { FormClose(this, Action); }
    bool DoHelp(WORD Command, LONG_PTR Data, bool& CallHelp) override { return FormHelp(Command, Data, CallHelp); }

private:
    void InitStatusPage();
    void InitAdditionalPage();
    void InitEventsPage();
    void InitLogPage();
    void InitTerminalPage();
    void InitOptionsPage();
    void InitAboutPage();
    void InitCommandList();
    void ClearLogList();
    LRESULT lvCommandsNotify(HWND Sender, NMHDR& Header);

    // The selected row of a list of the pages once the user has agreed to its
    // deletion; -1 when no row is selected or the user says no.
    int RowToDelete(HWND List);
    void ReadSettings();
    void KeepOnDesktop();
    void LoadTerminal();
    void ReadAutorun();
    std::string CaptionWith(const std::string& Ending) const;
};

// The main window while it exists, set and cleared by the window itself.
// Code is handed the window or what it uses; only a callback that the
// platform makes without a context of its own may look here.
extern TMainForm* MainForm;

// The program the panel takes for its monitor: the server of the pipe must
// run it, or the panel does not link.  "Pulvik.exe" beside the panel's own
// program; a test whose monitor is a stand-in points it there.
using TMonitorProgram = std::wstring (*)();
extern TMonitorProgram MonitorProgram;

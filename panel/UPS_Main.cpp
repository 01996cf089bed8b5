#include "panel/UPS_Main.h"

#include <richedit.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/Handles.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "panel/ListView.h"
#include "panel/Metters.h"
#include "panel/UPS_Help.h"
#include "panel/UPS_Wait.h"
#include "shared/UPS_Names.h"
#include "shared/UPS_Proc.h"

TMainForm* MainForm = nullptr;

namespace {

constexpr UINT_PTR tmrSignalCheckId = 1;

int WindowsMajorVersion() { return static_cast<int>(GetPlatformVersion().dwMajorVersion); }

void ErrorBox(HWND Owner, const std::string& Text) { MessageBox1251(Owner, Text, "Ошибка", MB_OK | MB_ICONERROR); }

std::string FileErrorText(const char* What, const std::string& Path) {
    return std::string(What) + " \"" + Path + "\", доступ запрещен!";
}

// The reasons why the monitor's pipe may not open; lines end with a carriage
// return alone.
std::string NoLinkText() {
    return "Не удалось установить связь с модулем мониторинга. Это возможно по одной из этих причин:\r"
           "\r"
           "1. Один экземпляр данной программы уже запущен.\r"
           "2. Не запущен модуль мониторинга \"Pulvik.exe\".\r"
           "3. Модуль мониторинга имеет другую версию.\r"
           "4. Модуль мониторинга запущен с другим параметром \"/Suffix\".";
}

int Bound(int Value, int Min, int Max) { return std::clamp(Value, Min, Max); }

// A record as received: the payload's size has been checked against it.
template <class Rec> Rec RecordOf(const uint8_t* Data) {
    Rec rec;
    std::memcpy(&rec, Data, sizeof rec);
    return rec;
}

}  // namespace

// ---------------------------------------------------------------- construction

TMainForm::TMainForm() : TForm(IDD_MainForm), tmrSignalCheck(*this, tmrSignalCheckId, skSignalCheckInterval.Default) {
    MainForm = this;
    Create(nullptr);
    // With the terminal's tab shown, seven captions share the window's width:
    // a little less room around each keeps them all in sight.  Taken when the
    // tabs are made.
    SendItem(IDC_pcMain, TCM_SETPADDING, 0, MAKELPARAM(4, 3));
    pcMain.Create(
        *this, IDC_pcMain,
        {IDD_tsStatus, IDD_tsAdditional, IDD_tsEvents, IDD_tsLog, IDD_tsTerminal, IDD_tsOptions, IDD_tsAbout});
    tmrSignalCheck.OnTimer = TNotifyEvent::Of<&TMainForm::tmrSignalCheckTimer>(this);
    InitStatusPage();
    InitAdditionalPage();
    InitCommandList();
    InitEventsPage();
    InitLogPage();
    InitTerminalPage();
    InitOptionsPage();
    InitAboutPage();
    RunGuarded([this] { FormCreate(this); });
    // A start that failed half-way would leave a program that nobody sees.
    if (!Visible() && !Application.Terminated()) Application.Terminate();
}

TMainForm::~TMainForm() {
    RunGuarded([this] { FormDestroy(this); });
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::InitAboutPage() {
    TFontSpec name = FormFont();
    name.Bold = true;
    name.Height = -32;
    SetItemFont(IDC_lblCalAppName, name);
    SetItemFontColor(IDC_lblCalAppName, clRed);
    TFontSpec author = FormFont();
    author.Bold = true;
    SetItemFont(IDC_lblCapAuthor, author);
    TFontSpec link = FormFont();
    link.Underline = true;
    SetItemFont(IDC_lblCalHomePage, link);
    SetItemFontColor(IDC_lblCalHomePage, clBlue);
    SetItemCursor(IDC_lblCalHomePage, MAKEINTRESOURCEW(32649));  // the hand
    OnCommand(IDC_lblCalHomePage, STN_CLICKED, &TMainForm::lblCalHomePageClick);
    // The link follows its description on the same line.
    AutoSize(IDC_lblCapHomeDesc);
    AutoSize(IDC_lblCalHomePage);
    if (HWND desc = Item(IDC_lblCapHomeDesc)) {
        RECT r;
        GetWindowRect(desc, &r);
        MapWindowPoints(nullptr, GetParent(desc), reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(Item(IDC_lblCalHomePage), nullptr, r.right + 4, r.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// ---------------------------------------------------------------- start

void TMainForm::FormCreate(TObject*) {
    FSuffix = Trim(GetSwitchValue("/Suffix", ""));
    // The pipe has one instance: it is also the panel's single-instance lock.
    if (!OpenPipe(PipeName(FSuffix))) {
        ErrorBox(Handle(), NoLinkText());
        Application.Terminate();
        return;
    }
    SetCaption(CaptionWith("]: Инициализация"));
    SetItemText(IDC_lblCalAppName, "Ravek");
    SetItemText(IDC_lblCalAppVer, "версия " + GetVersionText());
    if (WindowsMajorVersion() > 5)
        SetItemText(IDC_cbAutorun, ItemText(IDC_cbAutorun) + " (только для текущего пользователя)");
    pcMain.SetActivePageIndex(tsStatus);
    FDataDir = GetDataPath(Handle(), FSuffix);
    FIni = std::make_unique<TIniFile>(FDataDir + SettingsFileName);
    ReadSettings();
    SendItem(IDC_reTerminal, EM_SETTEXTMODE, TM_RICHTEXT);
    LoadEvents(FDataDir + EventsFileName);
    LoadCommands(FDataDir + CommandsFileName);
    LoadLog(FDataDir + LogFileName);
    LoadTerminal();
    ReadAutorun();
    CreateMetters();
    RefreshDevices();
    SetCommState(csOffline, false);
    tmrSignalCheck.SetEnabled(true);
    Show();
}

void TMainForm::ReadSettings() {
    SetTop(FIni->ReadInteger(SettingsSection, skFormTop, Top()));
    SetLeft(FIni->ReadInteger(SettingsSection, skFormLeft, Left()));
    int interval = ReadSetting(*FIni, skInterval);
    int failInterval = ReadSetting(*FIni, skFailInterval);
    int statInterval = ReadSetting(*FIni, skStatInterval);
    int timeout = ReadSetting(*FIni, skTimeOut);
    FDevice = FIni->ReadString(SettingsSection, skDevice, "");
    // A period below 100 ms, a negative one included, is raised to 100 ms.
    tmrSignalCheck.SetInterval(static_cast<UINT>(
        std::max(ReadSetting(*FIni, skSignalCheckInterval), static_cast<int>(MinSignalCheckInterval))));
    pcMain.SetTabVisible(tsTerminal, FIni->ReadBool(SettingsSection, skShowTerminal, false));
    KeepOnDesktop();
    // Out of range on screen only: the file keeps its values until the options are applied.
    timeout = Bound(timeout, seTimeoutRange.Min, seTimeoutRange.Max);
    interval = Bound(interval, seIntervalRange.Min, seIntervalRange.Max);
    failInterval = Bound(failInterval, seFastIntervalRange.Min, seFastIntervalRange.Max);
    statInterval = Bound(statInterval, skStatInterval.Min, skStatInterval.Max);
    SetItemText(IDC_seInterval, std::to_string(interval));
    SetItemText(IDC_seTimeout, std::to_string(timeout));
    SetItemText(IDC_seFastInterval, std::to_string(failInterval));
    SetItemText(IDC_seFlushInterval, std::to_string(statInterval / 1000));
}

void TMainForm::KeepOnDesktop() {
    long long top = Top(), left = Left();
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    const long long height = GetSystemMetrics(SM_CYVIRTUALSCREEN), width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    if (top + Height() > height) top = height - Height();
    if (left + Width() > width) left = width - Width();
    SetWindowPos(Handle(), nullptr, static_cast<int>(left), static_cast<int>(top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TMainForm::LoadTerminal() {
    const std::string path = FDataDir + TerminalFileName;
    HWND edit = Item(IDC_reTerminal);
    if (!edit || !FileExists(path)) return;
    bool loaded = false;
    try {
        loaded = LoadRichText(edit, path);
    } catch (const std::exception&) {
    }
    if (!loaded) {
        ErrorBox(Handle(), FileErrorText("Не удалось прочесть файл", path));
        return;
    }
    PostMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
    GETTEXTLENGTHEX gtl{GTL_NUMCHARS, 1200};
    const LONG end = static_cast<LONG>(SendMessageW(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gtl), 0));
    CHARRANGE caret{end, end};
    SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&caret));
}

std::string TMainForm::AutorunValueName() const { return FSuffix.empty() ? "Pulvik" : "Pulvik_" + FSuffix; }

HKEY TMainForm::AutorunRoot() const { return WindowsMajorVersion() > 5 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

void TMainForm::ReadAutorun() {
    TRegKey key;
    if (RegCreateKeyExA(AutorunRoot(), AutorunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Receive(), nullptr) !=
        ERROR_SUCCESS)
        return;
    const bool exists = RegValueExists1251(key.Get(), AutorunValueName());
    key.Reset();
    // Checking the box runs its click handler, which writes the value again
    // for this panel's folder and suffix.
    if (exists) SetItemChecked(IDC_cbAutorun, true);
}

// ---------------------------------------------------------------- the monitor link

namespace {
// "Pulvik.exe" in the folder of this program's own file.
std::wstring SiblingMonitor() {
    const std::wstring own = ProcessProgram(GetCurrentProcess());
    if (own.empty()) return own;
    return own.substr(0, own.find_last_of(L'\\') + 1) + Cp1251ToWide(MonitorProgramName);
}
}  // namespace

TMonitorProgram MonitorProgram = SiblingMonitor;

bool TMainForm::OpenPipe(const std::string& Name) {
    if (!PipeOpenClient(FPipe, Name)) return false;
    // Any program may create the pipe's name before the monitor does; its
    // readings would be shown as live and the user's commands go to it.
    if (SameProgram(PipeServerProgram(FPipe), MonitorProgram())) return true;
    PipeClose(FPipe);
    return false;
}

bool TMainForm::ClosePipe() { return PipeClose(FPipe); }

bool TMainForm::SendReload(TReloadKind Kind) {
    auto msg = MsgCreate(mcReload);
    const uint8_t kind = Kind;
    MsgAppend(*msg, &kind, sizeof kind);
    return MsgSend(FPipe, std::move(msg));
}

bool TMainForm::SendTestEvent(uint32_t Id) {
    auto msg = MsgCreate(mcTestEvent);
    const uint8_t bytes[4] = {static_cast<uint8_t>(Id), static_cast<uint8_t>(Id >> 8), static_cast<uint8_t>(Id >> 16),
                              static_cast<uint8_t>(Id >> 24)};
    MsgAppend(*msg, bytes, sizeof bytes);
    return MsgSend(FPipe, std::move(msg));
}

void TMainForm::tmrSignalCheckTimer(TObject*) {
    bool waiting = false;
    uint32_t len = 0;
    bool alive = MsgPeek(FPipe, waiting, len);
    while (alive && waiting) {
        std::vector<uint8_t> payload(len);
        uint8_t code = 0;
        // A read that failed may have left its message in the pipe: the next
        // tick tries again instead of this one spinning on it.
        if (!MsgRead(FPipe, code, payload.data(), len)) return;
        HandleNotification(code, payload.data(), len);
        // Asked to end: nothing after this message matters any more.
        if (Application.Terminated()) return;
        alive = MsgPeek(FPipe, waiting, len);
    }
    if (alive) return;
    // The monitor has closed its end or ended.  The timer stops first, so the box comes once.
    tmrSignalCheck.SetEnabled(false);
    ErrorBox(Handle(), "Ошибка связи с модулем мониторинга, приложение будет закрыто!");
    HideWait();
    Close();
}

void TMainForm::HandleNotification(uint8_t Code, const uint8_t* Data, uint32_t Size) {
    if (!PanelAccepts(Code, Size)) return;
    switch (Code) {
    case mcStatus: ShowStatus(RecordOf<TStatusRec>(Data)); break;
    case mcDeviceInfo: ShowDeviceInfo(RecordOf<TDeviceInfoRec>(Data)); break;
    case mcUPSInfo: ShowUPSInfo(RecordOf<TUPSInfoRec>(Data)); break;
    case mcAnswer: TerminalOutput(HexText(Data, Size), clYellow); break;
    case mcNoAnswer: TerminalOutput("<нет ответа от UPS>", clGray); break;
    case mcLogRecord: AddLogRecord(RecordOf<TLogRec>(Data)); break;
    case mcCommState:
        // The monitor knows three states; another byte is no state at all.
        if (Data[0] <= csDeviceFail) SetCommState(static_cast<TCommState>(Data[0]), true);
        break;
    case mcActivate: SetForegroundWindow(Handle()); break;
    case mcClose:
        // The monitor is ending: at once, without the closing rules (the
        // terminal page is not saved).  Otherwise as if the user closed it.
        if (Data[0] != 0)
            Application.Terminate();
        else
            Close();
        break;
    default: break;
    }
}

std::string TMainForm::CaptionWith(const std::string& Ending) const {
    std::string c = "Ravek [version " + GetVersionText() + Ending;
    if (!FSuffix.empty()) c += " (" + FSuffix + ")";
    return c;
}

void TMainForm::SetCommState(TCommState State, bool UpdateCaption) {
    FOnline = State == csOnline;
    const bool on = FOnline;
    const TColor text = on ? clBtnText : clGrayText;
    ResetMetters(on);
    for (int bar : {IDC_ggLoad, IDC_ggBatt}) {
        SetItemEnabled(bar, on);
        SendItem(bar, PBM_SETPOS, static_cast<WPARAM>(SendItem(bar, PBM_GETRANGE, TRUE, 0)));
        SetItemFontColor(bar, text);
    }
    SetItemEnabled(IDC_pnlBattTime, on);
    SetItemFontColor(IDC_pnlBattTime, text);
    SetItemEnabled(IDC_lblCapBattTime, on);
    const auto flagPanels = {IDC_pnlACFail, IDC_pnlBattLow, IDC_pnlBoost, IDC_pnlBack, IDC_pnlFail};
    for (int panel : flagPanels) {
        SetItemEnabled(panel, on);
        SetItemColor(panel, clBtnFace);
        SetItemFontColor(panel, text);
    }
    for (int label : {IDC_lblCapVendor, IDC_lblCapDescription, IDC_lblCapSerial, IDC_lblCapType, IDC_lblCapVoltage,
                      IDC_lblCapVersion, IDC_lblCapFrequency, IDC_lblCapPower})
        SetItemEnabled(label, on);
    for (int panel : {IDC_pnlVendor, IDC_pnlSerial, IDC_pnlDescription, IDC_pnlType, IDC_pnlVersion, IDC_pnlFrequency,
                      IDC_pnlPower, IDC_pnlVoltage}) {
        SetItemEnabled(panel, on);
        SetItemText(panel, "");
        SetItemFontColor(panel, text);
    }
    for (int panel : {IDC_pnlTest, IDC_pnlOffCountdown, IDC_pnlAVR, IDC_pnlOverload, IDC_pnlBedBatt, IDC_pnlSchedule,
                      IDC_pnlShutdownDisplay, IDC_pnlGreenOff, IDC_pnlBeepOff}) {
        SetItemEnabled(panel, on);
        SetItemColor(panel, clBtnFace);
        SetItemFontColor(panel, text);
    }
    SetItemEnabled(IDC_reTerminal, on);
    auto selected = [this](int list) {
        return Item(list) && SendItem(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) >= 0;
    };
    SetItemEnabled(IDC_btnExecuteCommand, on && selected(IDC_lvCommands));
    SetItemEnabled(IDC_btnTest, on && selected(IDC_lvEvents));
    for (int label :
         {IDC_lblCapInpVolt, IDC_lblCapOutVolt, IDC_lblCapInFreq, IDC_lblCapOutFreq, IDC_lblCapLoad, IDC_lblCapBatt})
        SetItemEnabled(label, on);
    if (!UpdateCaption) return;
    switch (State) {
    case csOnline: SetCaption(CaptionWith("]")); break;
    case csDeviceFail: SetCaption(CaptionWith("]: Устройство не найдено")); break;
    default: SetCaption(CaptionWith("]: Нет ответа от UPS")); break;
    }
}

int TMainForm::RowToDelete(HWND List) {
    const int row = SelectedRow(List);
    if (row < 0) return -1;
    if (MessageBox1251(Handle(), "Вы действительно хотите удалить этот элемент?", "Внимание!",
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return -1;
    return row;
}

// ---------------------------------------------------------------- wait window

void TMainForm::ShowWait(bool DisableMain, const std::string& Text) {
    if (!FWaitForm) FWaitForm = std::make_unique<TWaitForm>(Handle());
    if (!Text.empty()) FWaitForm->SetItemText(IDC_pnlText, Text);
    if (DisableMain) {
        SetEnabled(false);
        FWaitHoldsMain = true;
    }
    FWaitForm->Show();
}

bool TMainForm::IsWaiting() const { return FWaitForm != nullptr; }

void TMainForm::HideWait() {
    FWaitForm.reset();
    FWaitHoldsMain = false;
    SetEnabled(true);
    SetForegroundWindow(Handle());
}

// ---------------------------------------------------------------- closing and the end

void TMainForm::FormClose(TObject*, TCloseAction& Action) {
    // While the wait window holds the main window, it stays.
    if (FWaitHoldsMain) {
        Action = caNone;
        return;
    }
    HWND edit = Item(IDC_reTerminal);
    if (edit && SendMessageW(edit, EM_GETMODIFY, 0, 0)) {
        const std::string path = FDataDir + TerminalFileName;
        bool saved = false;
        try {
            saved = SaveRichText(edit, path);
        } catch (const std::exception&) {
        }
        if (saved)
            SetFileFullAccess(path);
        else
            ErrorBox(Handle(), FileErrorText("Не удалось записать файл", path));
    }
    Action = caHide;
}

void TMainForm::FormDestroy(TObject*) {
    // No pipe tick from here on: a box of the end sequence would otherwise let
    // it find the pipe closed and report a broken link, and close once more.
    tmrSignalCheck.SetEnabled(false);
    // After a failed start nothing is written.
    if (!ClosePipe()) return;
    ClearDeviceList();
    // A start that failed after the pipe opened may have read no settings.
    if (FIni) {
        FIni->WriteInteger(SettingsSection, skFormTop, Top());
        FIni->WriteInteger(SettingsSection, skFormLeft, Left());
        const std::string ini = FIni->FileName();
        FIni.reset();
        SetFileFullAccess(ini);
    }
    FEvents.clear();
    FCommands.clear();
    FreeMetters();
}

bool TMainForm::FormHelp(WORD Command, LONG_PTR Data, bool& CallHelp) {
    if (Command == HELP_CONTEXTPOPUP) ShowHelp(FDataDir, Handle(), FHelpForm, static_cast<int>(Data));
    CallHelp = false;
    return false;
}

void TMainForm::lblCalHomePageClick(HWND Sender) {
    // Shown: a browser started hidden would never be seen.
    ShellExecuteW(Handle(), L"open", WindowTextW(Sender).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

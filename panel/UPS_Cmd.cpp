#include "panel/UPS_Cmd.h"

#include <algorithm>
#include <array>
#include <cwctype>

#include "base/SysUtils.h"
#include "base/Text.h"
#include "panel/UPS_Main.h"

namespace {

struct TCommandEntry {
    const char* Name;
    TCommandCode Code;
};
// The order of cbCommand and of the parameter pages.
const std::array<TCommandEntry, 12> Entries{{
    {"Тестирование", ccTest},
    {"Активировать включение при восстановлении сети", ccEnableACRestart},
    {"Деактивировать включение при восстановлении сети", ccDisableACRestart},
    {"Автоматическое выключение", ccPowerOff},
    {"Автоматическое включение", ccPowerOn},
    {"Пользовательская команда", ccCustomCommand},
    {"Запретить работу без нагрузки", ccGreenOn},
    {"Разрешить работу без нагрузки", ccGreenOff},
    {"Включить UPS немедленно", ccWakeupNow},
    {"Инвертировать состояние пищалки", ccBeepSwitch},
    {"Выключить пищалку", ccBeepOff},
    {"Включить пищалку", ccBeepOn},
}};
constexpr int PowerOffPage = 3, PowerOnPage = 4, CustomPage = 5;

struct TSpin {
    int Edit, UpDown, Min, Max, MaxLength, Initial;
};
constexpr TSpin sePowerOffMin{IDC_sePowerOffMin, IDC_udPowerOffMin, 0, 255, 3, 1};
// Up to 60 seconds: a whole minute may be written either way.
constexpr TSpin sePowerOffSec{IDC_sePowerOffSec, IDC_udPowerOffSec, 0, 60, 2, 0};
constexpr TSpin sePowerOn{IDC_sePowerOn, IDC_udPowerOn, 1, 65535, 5, 1};

// The controls of each page with parameters; every other page shows only the
// panel that says there are none.
const int PowerOffControls[] = {IDC_lblPowerOff,   IDC_sePowerOffMin, IDC_udPowerOffMin, IDC_lblPowerOffMin,
                                IDC_sePowerOffSec, IDC_udPowerOffSec, IDC_lblPowerOffSec};
const int PowerOnControls[] = {IDC_lblPowerOn, IDC_sePowerOn, IDC_udPowerOn, IDC_lblPowerOnMin};
const int CustomControls[] = {IDC_lblCustomCommand, IDC_edCustomCommand};

// A whole text of 1 to 8 hexadecimal digits.
bool HexValue(std::string_view Text, long long& Value) {
    if (Text.empty() || Text.size() > 8) return false;
    Value = 0;
    for (char c : Text) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        Value = Value * 16 + d;
    }
    return true;
}

std::string HexDigits(unsigned Value, int Digits) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string s(static_cast<std::size_t>(Digits), '0');
    for (int i = Digits - 1; i >= 0; --i, Value >>= 4) s[static_cast<std::size_t>(i)] = Hex[Value & 15];
    return s;
}

LRESULT CALLBACK CustomCommandProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR Id, DWORD_PTR Data) {
    if (Msg == WM_CHAR) {
        auto key = static_cast<wchar_t>(WParam);
        reinterpret_cast<TCmdForm*>(Data)->edCustomCommandKeyPress(nullptr, key);
        if (key == 0) return 0;
        WParam = key;
    } else if (Msg == WM_NCDESTROY) {
        RemoveWindowSubclass(Wnd, CustomCommandProc, Id);
    }
    return DefSubclassProc(Wnd, Msg, WParam, LParam);
}

}  // namespace

bool CustomCommandValid(std::string_view Text) {
    const bool something =
        std::any_of(Text.begin(), Text.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
    const auto digits = std::count_if(Text.begin(), Text.end(), [](char c) { return c != ' '; });
    return something && digits % 2 == 0;
}

TCmdForm::TCmdForm(HWND Owner, const TCommandArray& Commands) : TModalForm(IDD_CmdForm) {
    Create(Owner);
    CenterOnScreen();
    for (const TCommandEntry& e : Entries)
        SendItem(IDC_CmdcbCommand, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp1251ToWide(e.Name).c_str()));
    SendItem(IDC_edCommandDescr, EM_LIMITTEXT, FCommand.FDescription.Capacity);
    SendItem(IDC_edCustomCommand, EM_LIMITTEXT, FCommand.FParameter.Capacity);
    for (const TSpin& s : {sePowerOffMin, sePowerOffSec, sePowerOn}) {
        SendItem(s.UpDown, UDM_SETRANGE32, static_cast<WPARAM>(s.Min), s.Max);
        SendItem(s.Edit, EM_LIMITTEXT, static_cast<WPARAM>(s.MaxLength));
        SetSpinValue(s.UpDown, s.Initial, s.Min, s.Max);
    }
    if (HWND edit = Item(IDC_edCustomCommand))
        SetWindowSubclass(edit, CustomCommandProc, 1, reinterpret_cast<DWORD_PTR>(this));
    AddHint(IDC_edCustomCommand, "введите шеснадцатиричные коды команды");
    OnCommand(IDC_CmdcbCommand, CBN_SELCHANGE, &TCmdForm::cbCommandChange);
    OnCommand(IDC_CmdcbCommand, CBN_DROPDOWN, &TCmdForm::FixCombo);
    OnCommand(IDC_CmdbtnOk, BN_CLICKED, &TCmdForm::btnOkClick);
    OnCommand(IDC_CmdbtnCancel, BN_CLICKED, &TCmdForm::btnCancelClick);
    FormCreate(this);
    // Not guarded: without an identifier there is no new command to edit.
    FCommand.FId = NewId(Commands);
}

void TCmdForm::FormCreate(TObject*) {
    SendItem(IDC_CmdcbCommand, CB_SETCURSEL, 0);
    SetActivePageIndex(0);
    FCommand = TCommandRec{};
    FCommand.FCode = ccTest;
}

void TCmdForm::SetActivePageIndex(int Index) {
    FActivePage = Index;
    auto show = [this](int Id, bool Visible) {
        if (HWND c = Item(Id)) ShowWindow(c, Visible ? SW_SHOW : SW_HIDE);
    };
    for (int id : PowerOffControls) show(id, Index == PowerOffPage);
    for (int id : PowerOnControls) show(id, Index == PowerOnPage);
    for (int id : CustomControls) show(id, Index == CustomPage);
    show(IDC_pnlNoParams, Index != PowerOffPage && Index != PowerOnPage && Index != CustomPage);
}

int TCmdForm::SpinValue(int Edit, int Min, int Max) const {
    const std::string text = Trim(ItemText(Edit));
    long long v = 0;
    const bool number = !text.empty() && text.size() <= 9 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!number) return Min;
    for (char c : text) v = v * 10 + (c - '0');
    return static_cast<int>(std::clamp<long long>(v, Min, Max));
}

void TCmdForm::SetSpinValue(int UpDown, int Value, int Min, int Max) {
    SendItem(UpDown, UDM_SETPOS32, 0, std::clamp(Value, Min, Max));
}

void TCmdForm::LoadCommand(TCommandRec Rec) {
    FCommand = Rec;
    SetItemText(IDC_edCommandDescr, Rec.FDescription.Str());
    const std::string param = Rec.FParameter.Str();
    int entry = CustomPage;
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Code == Rec.FCode) entry = static_cast<int>(i);
    long long v = 0;
    switch (Rec.FCode) {
    case ccPowerOff:
        SetSpinValue(sePowerOffMin.UpDown, HexValue(std::string_view(param).substr(0, 2), v) ? static_cast<int>(v) : 1,
                     sePowerOffMin.Min, sePowerOffMin.Max);
        SetSpinValue(sePowerOffSec.UpDown,
                     param.size() > 2 && HexValue(std::string_view(param).substr(2, 2), v) ? static_cast<int>(v) : 0,
                     sePowerOffSec.Min, sePowerOffSec.Max);
        break;
    case ccPowerOn:
        SetSpinValue(sePowerOn.UpDown, HexValue(param, v) ? static_cast<int>(std::min<long long>(v, sePowerOn.Max)) : 1,
                     sePowerOn.Min, sePowerOn.Max);
        break;
    case ccCustomCommand: SetItemText(IDC_edCustomCommand, param); break;
    default: break;
    }
    SendItem(IDC_CmdcbCommand, CB_SETCURSEL, static_cast<WPARAM>(entry));
    SetActivePageIndex(entry);
}

void TCmdForm::cbCommandChange(HWND) {
    const auto entry = SendItem(IDC_CmdcbCommand, CB_GETCURSEL);
    if (entry >= 0 && entry < static_cast<LRESULT>(Entries.size())) SetActivePageIndex(static_cast<int>(entry));
}

void TCmdForm::FixCombo(HWND Sender) { TMainForm::AdjustDropDownWidth(Sender); }

void TCmdForm::edCustomCommandKeyPress(TObject*, wchar_t& Key) {
    const wchar_t c = static_cast<wchar_t>(std::towupper(Key));
    if (c == L'\b' || c == L' ' || (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')) return;
    Key = 0;
    MessageBeep(MB_OK);
}

void TCmdForm::btnOkClick(HWND) {
    const std::string descr = ItemText(IDC_edCommandDescr);
    const auto entry = SendItem(IDC_CmdcbCommand, CB_GETCURSEL);
    bool valid = !descr.empty() && entry >= 0 && entry < static_cast<LRESULT>(Entries.size());
    if (valid) {
        FCommand.FDescription = descr;
        switch (entry) {
        case PowerOffPage:
            FCommand.FParameter =
                HexDigits(static_cast<unsigned>(SpinValue(IDC_sePowerOffMin, sePowerOffMin.Min, sePowerOffMin.Max)),
                          2) +
                HexDigits(static_cast<unsigned>(SpinValue(IDC_sePowerOffSec, sePowerOffSec.Min, sePowerOffSec.Max)), 2);
            break;
        case PowerOnPage:
            FCommand.FParameter =
                HexDigits(static_cast<unsigned>(SpinValue(IDC_sePowerOn, sePowerOn.Min, sePowerOn.Max)), 4);
            break;
        case CustomPage: {
            const std::string text = ItemText(IDC_edCustomCommand);
            valid = CustomCommandValid(text);
            if (valid) FCommand.FParameter = text;
            break;
        }
        default: break;
        }
        if (valid) FCommand.FCode = Entries[static_cast<std::size_t>(entry)].Code;
    }
    if (valid)
        SetModalResult(mrOk);
    else
        MessageBox1251(Handle(), "Неправильно заполнено одно из обязятельных полей.", "Внимание!",
                       MB_OK | MB_ICONERROR);
}

void TCmdForm::btnCancelClick(HWND) { SetModalResult(mrCancel); }

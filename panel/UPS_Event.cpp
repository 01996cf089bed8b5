/*
 * The modal editor of one event rule. The constructor fills the lists and sets the defaults,
 * LoadEvent spreads a stored rule over the controls, and OK gathers the controls back into FEvent
 * through TakeExpression and TakeParameter. The chosen event kind and action kind each select a
 * page, a set of controls that is shown while the other pages are hidden. An expression is kept as
 * "%name op value" with numbers written with a dot, while the edit shows them in the user's
 * format. Four edits get a subclassed context menu that inserts "$name" macros and offers copy,
 * cut and paste.
 */
#include "panel/UPS_Event.h"

#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <charconv>

#include "base/DateText.h"
#include "base/Handles.h"
#include "base/NumberText.h"
#include "base/Text.h"
#include "panel/UPS_Main.h"
#include "shared/UPS_Proc.h"

// The combo index is cast straight to TEventKind in btnOkClick and back in LoadEvent, so this
// order must stay that of the enumeration.
const std::array<std::string_view, 21> EventKindTexts = {"Сбой питающей сети",
                                                         "Возобновление питающей сети",
                                                         "Разряд батареи",
                                                         "Восстановлен заряд батареи",
                                                         "Трансформация напряжения",
                                                         "Нормализация напряжения",
                                                         "Повышение напряжения",
                                                         "Возврат с повышения",
                                                         "Понижение напряжения",
                                                         "Возврат с понижения",
                                                         "Сбой UPS",
                                                         "Восстановление работы UPS",
                                                         "Перегрузка",
                                                         "Возврат с перегрузки",
                                                         "Сбой батареи",
                                                         "Батарея восстановлена",
                                                         "Справедливость выражения",
                                                         "Запуск программы",
                                                         "Завершение программы",
                                                         "Связь с UPS потеряна",
                                                         "Связь с UPS установлена"};
// ShowActionPage depends on this order: the actions up to akHibernateOff share the page without
// parameters, and each action from akPopup on has a page of its own.
const std::array<std::string_view, 8> ActionKindTexts = {
    "Обычное выключение",       "Принудительное выключение", "Хибернейт",
    "Хибернейт или выключение", "Сообщение на экран",        "Выполнение команды ОС",
    "Выполнение команды UPS",   "Сообщение в протокол"};
// Also the items of the macro menu, whose position is taken as an index into ParamNames; the item
// at ParamACFTIME holds a time rather than a number.
const std::array<std::string_view, 7> ParamTexts = {
    "Входное напряжение", "Выходное напряжение", "Входная частота",        "Выходная частота",
    "Нагрузка",           "Заряд батареи",       "Время автономной работы"};
// Shown in cbExpr and also written verbatim into the stored expression; LoadEvent finds an
// operator only by an exact match with one of these.
const std::array<std::string_view, 6> ExprOpTexts = {"=", ">", ">=", "<", "<=", "<>"};

namespace {

// The event kind whose page holds the expression controls; every other kind shows the page without
// parameters.
constexpr int ekExpressionPage = ekExpression;
// The cbParam index whose value is entered and stored as a time of day, not as a number.
constexpr int ParamACFTIME = 6;

// The controls of each page of the two page controls without tabs.
const std::vector<int> EventPageControls[2] = {{IDC_pnlEventNoParams}, {IDC_cbParam, IDC_cbExpr, IDC_edValue}};
// Page 0 serves the power actions that take no parameter; pages 1 to 4 hold the popup text, the
// program with its picker button, the UPS command list and the log message.
const std::vector<int> ActionPageControls[5] = {{IDC_pnlActionNoParams},
                                                {IDC_lblCapPopup, IDC_edPopup},
                                                {IDC_lblCapExec, IDC_edExec, IDC_btnExec},
                                                {IDC_lblCapCommand, IDC_EventcbCommand},
                                                {IDC_lblCapMessage, IDC_edMessage}};
// The edits that get the macro context menu through MacroMenuProc.
const int MacroEdits[] = {IDC_edValue, IDC_edPopup, IDC_edExec, IDC_edMessage};

// Used only to warn about the popup action on systems whose major version is below 5.
int WindowsMajorVersion() { return static_cast<int>(GetPlatformVersion().dwMajorVersion); }

// The user's number format: that of the thread's locale, which is the user's
// own unless the program chose another.
TFormatSettings UserFormatSettings() { return {UserDecimalSeparator()[0], 0}; }

// The pattern "0.0": one decimal, the user's decimal separator.
std::string OneDecimal(double Value) {
    // With a comma as the user's separator, 230 is shown as "230,0".
    return FormatOneDecimal(Value, std::string(1, UserFormatSettings().DecimalSeparator));
}

// The next word: blanks skipped, then up to the next blank or the end.
std::string NextWord(std::string_view Text, std::size_t& Pos) {
    while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
    const std::size_t start = Pos;
    while (Pos < Text.size() && Text[Pos] != ' ') ++Pos;
    return std::string(Text.substr(start, Pos - start));
}

// Items are appended in array order, so a list index equals the position in Texts, which is what
// the enum casts rely on.
template <std::size_t N> void AddItems(HWND Combo, const std::array<std::string_view, N>& Texts) {
    for (std::string_view t : Texts)
        SendMessageW(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp1251ToWide(t).c_str()));
}

// The one report for every failed check; it does not name the field that failed.
void Attention(HWND Owner) {
    MessageBox1251(Owner, "Неправильно заполнено одно из обязятельных полей.", "Внимание!", MB_OK | MB_ICONERROR);
}

using TGetOpenFileName = BOOL(WINAPI*)(LPOPENFILENAMEW);

}  // namespace

// ---------------------------------------------------------------- creation

TEventForm::TEventForm(HWND Owner, const TCommandArray& Commands, const TEventArray& Events)
    : TModalForm(IDD_EventForm) {
    // The window must exist before any item is touched below.
    Create(Owner);
    HookMessages();
    CenterOnScreen();
    TFontSpec bold = FormFont();
    bold.Bold = true;
    SetItemFont(IDC_btnExec, bold);
    OnCommand(IDC_EventbtnOk, BN_CLICKED, &TEventForm::btnOkClick);
    OnCommand(IDC_EventbtnCancel, BN_CLICKED, &TEventForm::btnCancelClick);
    OnCommand(IDC_cbEventType, CBN_SELCHANGE, &TEventForm::cbEventTypeChange);
    OnCommand(IDC_cbActionType, CBN_SELCHANGE, &TEventForm::cbActionTypeChange);
    OnCommand(IDC_btnExec, BN_CLICKED, &TEventForm::btnExecClick);
    // Each list is widened as it drops down so that long texts are not cut.
    for (int combo : {IDC_cbEventType, IDC_cbActionType, IDC_EventcbCommand, IDC_cbParam, IDC_cbExpr})
        OnCommand(combo, CBN_DROPDOWN, &TEventForm::FixCombo);
    // The form is passed as the subclass data so that MacroMenuProc reaches it; an edit that is
    // missing is skipped.
    for (int edit : MacroEdits)
        if (HWND e = Item(edit)) SetWindowSubclass(e, MacroMenuProc, 1, reinterpret_cast<DWORD_PTR>(this));
    // FormCreate replaces FEvent with a fresh record, so the identifier can be set only after it.
    FormCreate(this);
    OfferCommands(Commands);
    // Without an identifier left for a new rule the editor does not open.
    FEvent.FId = NewId(Events);
}

void TEventForm::FormCreate(TObject*) {
    AddItems(Item(IDC_cbEventType), EventKindTexts);
    AddItems(Item(IDC_cbActionType), ActionKindTexts);
    AddItems(Item(IDC_cbParam), ParamTexts);
    AddItems(Item(IDC_cbExpr), ExprOpTexts);
    // Index 0 of each list is selected; btnOkClick reads the kind and action from these
    // selections, not from the defaults written to FEvent below.
    SendItem(IDC_cbEventType, CB_SETCURSEL, 0);
    SendItem(IDC_cbActionType, CB_SETCURSEL, 0);
    SendItem(IDC_cbParam, CB_SETCURSEL, 0);
    SendItem(IDC_cbExpr, CB_SETCURSEL, 0);
    // The value edit takes at most 50 characters and the three text edits at most 100.
    SendItem(IDC_edValue, EM_LIMITTEXT, 50);
    for (int edit : {IDC_edPopup, IDC_edExec, IDC_edMessage}) SendItem(edit, EM_LIMITTEXT, 100);
    SetItemText(IDC_edValue, "0");
    SetItemChecked(IDC_cbEnabled, true);
    ShowEventPage(0);
    ShowActionPage(0);
    FEvent = TEventRec{};
    FEvent.FKind = ekACFail;
    FEvent.FAction = akPowerOff;
    FEvent.FEnabled = 1;
}

// Each command's identifier is stored as its item's data, so a selection maps back to the command
// whatever position the item has; the first item is selected when there is any.
void TEventForm::OfferCommands(const TCommandArray& Commands) {
    HWND commands = Item(IDC_EventcbCommand);
    for (const TCommandRec& c : Commands) {
        const LRESULT at = SendMessageW(commands, CB_ADDSTRING, 0,
                                        reinterpret_cast<LPARAM>(Cp1251ToWide(c.FDescription.View()).c_str()));
        SendMessageW(commands, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(c.FId));
    }
    if (!Commands.empty()) SendMessageW(commands, CB_SETCURSEL, 0, 0);
}

// ---------------------------------------------------------------- pages

void TEventForm::ShowEventPage(int Index) {
    FEventPage = Index;
    // An index of -1 (no selection, or a kind outside the list) hides both pages.
    const int shown = Index < 0 ? -1 : Index == ekExpressionPage ? 1 : 0;
    for (int page = 0; page < 2; ++page)
        for (int id : EventPageControls[page])
            if (HWND c = Item(id)) ShowWindow(c, page == shown ? SW_SHOW : SW_HIDE);
}

void TEventForm::ShowActionPage(int Index) {
    FActionPage = Index;
    // With the actions in list order, akPopup maps to page 1, the OS command to 2, the UPS command
    // to 3 and the log message to 4; an index past the last page shows none.
    const int shown = Index < 0 ? -1 : Index <= akHibernateOff ? 0 : Index - akPopup + 1;
    for (int page = 0; page < 5; ++page)
        for (int id : ActionPageControls[page])
            if (HWND c = Item(id)) ShowWindow(c, page == shown ? SW_SHOW : SW_HIDE);
}

// CB_GETCURSEL yields -1 when nothing is selected, which hides both pages.
void TEventForm::cbEventTypeChange(HWND) { ShowEventPage(static_cast<int>(SendItem(IDC_cbEventType, CB_GETCURSEL))); }

void TEventForm::cbActionTypeChange(HWND) {
    const int action = static_cast<int>(SendItem(IDC_cbActionType, CB_GETCURSEL));
    ShowActionPage(action);
    // The warning appears only while the form is on screen, and only for the popup action.
    if (Visible() && WindowsMajorVersion() < 5 && action == akPopup)
        MessageBox1251(Handle(), "Это действие доступно только для операционных систем Windows 2000 и выше!",
                       "Внимание", MB_OK | MB_ICONWARNING);
}

// ---------------------------------------------------------------- a stored rule

void TEventForm::LoadEvent(const TEventRec& Event) {
    FEvent = Event;
    SetItemChecked(IDC_cbEnabled, FEvent.FEnabled != 0);
    // A kind or action beyond the lists becomes -1: no item selected and no page shown.
    const int kind = FEvent.FKind <= ekOnline ? FEvent.FKind : -1;
    const int action = FEvent.FAction <= akMessage ? FEvent.FAction : -1;
    // A WPARAM of -1 clears the list's selection.
    SendItem(IDC_cbEventType, CB_SETCURSEL, static_cast<WPARAM>(kind));
    ShowEventPage(kind);
    SendItem(IDC_cbActionType, CB_SETCURSEL, static_cast<WPARAM>(action));
    ShowActionPage(action);

    // The parameter goes to the edit of the action's page; actions without a page ignore it.
    const std::string param = FEvent.FParameter.Str();
    switch (action) {
    case akPopup: SetItemText(IDC_edPopup, param); break;
    case akExec: SetItemText(IDC_edExec, param); break;
    case akMessage: SetItemText(IDC_edMessage, param); break;
    case akCommand:
        if (!param.empty()) {
            // Written as an unsigned decimal number; anything else names no command.
            uint32_t id = 0;
            const auto [end, err] = std::from_chars(param.data(), param.data() + param.size(), id);
            // A parameter with trailing text or no digits counts as identifier 0.
            if (err != std::errc() || end != param.data() + param.size()) id = 0;
            // Searched from the last item down; when no identifier matches, the selection made by
            // OfferCommands stays.
            for (LRESULT i = SendItem(IDC_EventcbCommand, CB_GETCOUNT); i-- > 0;)
                if (static_cast<uint32_t>(SendItem(IDC_EventcbCommand, CB_GETITEMDATA, static_cast<WPARAM>(i))) == id) {
                    SendItem(IDC_EventcbCommand, CB_SETCURSEL, static_cast<WPARAM>(i));
                    break;
                }
        }
        break;
    default: break;
    }

    const std::string expr = FEvent.FExpression.Str();
    // The expression is read back only for the expression kind; other kinds leave the expression
    // controls at their defaults.
    if (kind != ekExpression || expr.empty()) return;
    std::size_t pos = 0;
    // For "%X >= 5" this gives name "%X", op ">=" and value "5"; missing words come back empty.
    const std::string name = NextWord(expr, pos), op = NextWord(expr, pos), value = NextWord(expr, pos);
    // A name that matches no parameter leaves cbParam at its current selection.
    for (int i = static_cast<int>(ParamNames.size()); i-- > 0;)
        if (name == std::string("%").append(ParamNames[static_cast<std::size_t>(i)])) {
            SendItem(IDC_cbParam, CB_SETCURSEL, static_cast<WPARAM>(i));
            break;
        }
    if (!op.empty()) {
        // An unknown operator clears the selection, so OK will fail until one is chosen.
        const auto it = std::find(ExprOpTexts.begin(), ExprOpTexts.end(), op);
        SendItem(IDC_cbExpr, CB_SETCURSEL,
                 it == ExprOpTexts.end() ? static_cast<WPARAM>(-1) : it - ExprOpTexts.begin());
    }
    // A macro value is shown exactly as stored.
    if (!value.empty() && value[0] == '$') {
        SetItemText(IDC_edValue, value);
        return;
    }
    // Stored numbers use a dot; text that is no number reads as 0.
    const double number = StrToFloatDef(value, 0, DotFormatSettings);
    // The parameter as now selected decides the format, which keeps the earlier selection when the
    // name did not match.
    const int param6 = static_cast<int>(SendItem(IDC_cbParam, CB_GETCURSEL));
    if (param6 == ParamACFTIME) {
        // Only a damaged file holds a time no clock can show: the field keeps its text.
        try {
            // The stored number is a fraction of a day; 1/48 shows as half past midnight, i.e.
            // thirty minutes.
            SetItemText(IDC_edValue, TimeToStr(number));
        } catch (const EConvertError&) {
        }
    } else if (param6 >= 0) {
        SetItemText(IDC_edValue, OneDecimal(number));
    }
}

// ---------------------------------------------------------------- accepting

bool TEventForm::TakeExpression() {
    // Either list may have nothing selected (-1), which makes the expression fail.
    const int param = static_cast<int>(SendItem(IDC_cbParam, CB_GETCURSEL));
    const int op = static_cast<int>(SendItem(IDC_cbExpr, CB_GETCURSEL));
    const std::string value = Trim(ItemText(IDC_edValue));
    if (param < 0 || param >= static_cast<int>(ParamNames.size()) || op < 0 ||
        op >= static_cast<int>(ExprOpTexts.size()) || value.empty())
        return false;
    // The result has the form "%name op value" with single blanks, which NextWord in LoadEvent
    // splits again.
    std::string expr = std::string("%").append(ParamNames[static_cast<std::size_t>(param)]);
    expr.append(" ").append(ExprOpTexts[static_cast<std::size_t>(op)]).append(" ");
    if (value[0] == '$') {
        // A macro value is kept as typed, whatever the parameter.
        expr += value;
    } else if (param != ParamACFTIME) {
        double number = 0;
        std::string stored;
        // Read in the user's format; negative numbers, unparsable text or a number that
        // StoredNumberText refuses make the check fail.
        if (!TryStrToFloat(value, number, UserFormatSettings()) || number < 0 || !StoredNumberText(number, stored))
            return false;
        expr += stored;
    } else {
        TDateTime time = 0;
        // A time is stored as the dot-formatted fraction of a day.
        if (!TryStrToTime(value, time)) return false;
        expr += FloatToStr(time, DotFormatSettings);
    }
    // FExpression is written only on success; btnOkClick has cleared it beforehand.
    FEvent.FExpression = expr;
    return true;
}

bool TEventForm::TakeParameter() {
    int edit = 0;
    // Reads FEvent.FAction, so btnOkClick must set it first; actions without a parameter succeed
    // and leave FParameter empty.
    switch (FEvent.FAction) {
    case akPopup: edit = IDC_edPopup; break;
    case akExec: edit = IDC_edExec; break;
    case akMessage: edit = IDC_edMessage; break;
    case akCommand: {
        const LRESULT sel = SendItem(IDC_EventcbCommand, CB_GETCURSEL);
        // A UPS command action with no command chosen fails.
        if (sel < 0) return false;
        const LRESULT id = SendItem(IDC_EventcbCommand, CB_GETITEMDATA, static_cast<WPARAM>(sel));
        // Stored as the unsigned decimal identifier that LoadEvent parses back.
        FEvent.FParameter = std::to_string(static_cast<uint32_t>(id));
        return true;
    }
    default: return true;
    }
    const std::string text = Trim(ItemText(edit));
    // Text that is empty after trimming fails.
    if (text.empty()) return false;
    FEvent.FParameter = text;
    return true;
}

void TEventForm::btnOkClick(HWND) {
    // Both lists need a selection; either at -1 fails at once.
    const LRESULT kind = SendItem(IDC_cbEventType, CB_GETCURSEL), action = SendItem(IDC_cbActionType, CB_GETCURSEL);
    bool ok = kind >= 0 && action >= 0;
    if (ok) {
        FEvent.FEnabled = ItemChecked(IDC_cbEnabled) ? 1 : 0;
        FEvent.FKind = static_cast<TEventKind>(kind);
        FEvent.FAction = static_cast<TActionKind>(action);
        // Both are cleared so nothing from a loaded rule stays behind for a kind or action that
        // does not use it.
        FEvent.FExpression = "";
        FEvent.FParameter = "";
        // Only the expression kind has an expression to check.
        const bool expression = kind != ekExpression || TakeExpression();
        // The parameter is taken even when the expression failed.
        const bool parameter = TakeParameter();
        ok = expression && parameter;
    }
    // On failure the form stays open, with FEvent already partly overwritten; the caller uses
    // FEvent only after mrOk.
    if (ok)
        SetModalResult(mrOk);
    else
        Attention(Handle());
}

void TEventForm::btnCancelClick(HWND) { SetModalResult(mrCancel); }

bool TEventForm::WindowMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
    // The Cancel button sends its own handle in LParam and goes to btnCancelClick; every other
    // message returns false and takes the default path.
    if (Msg != WM_COMMAND || LOWORD(WParam) != IDCANCEL || LParam != 0) return false;
    SetModalResult(mrCancel);
    Result = 0;
    return true;
}

// ---------------------------------------------------------------- the program picker

void TEventForm::btnExecClick(HWND) {
    // Looked up when needed: the picker's library is loaded only for it.
    const TLibrary dlg(LoadLibraryW(L"comdlg32.dll"));
    // Without the library or its function the button does nothing.
    auto pick =
        dlg.Valid()
            ? reinterpret_cast<TGetOpenFileName>(reinterpret_cast<void*>(GetProcAddress(dlg.Get(), "GetOpenFileNameW")))
            : nullptr;
    if (!pick) return;
    std::wstring filter = Cp1251ToWide("Программы|*.exe;*.com|Пакетные файлы|*.bat;*.cmd|Все файлы|*.*");
    // The filter is text and pattern pairs separated by NULs, and it must end with two NULs, hence
    // the extra one pushed after the last.
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    filter.push_back(L'\0');
    // A buffer of 32768 wide characters, empty at the start so the dialog proposes no file name.
    std::wstring file(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Handle();
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // Added when the user types a name without an extension.
    ofn.lpstrDefExt = L"EXE";
    // OFN_NOCHANGEDIR keeps the program's current directory as it was.
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLESIZING | OFN_EXPLORER;
    if (pick(&ofn)) {
        // Cut to the string the dialog wrote; the buffer was NUL-filled.
        file.resize(wcslen(file.c_str()));
        // The rule keeps the path in 1251: shown as it will be kept, a
        // character 1251 has not got stands as "?", never as a look-alike
        // letter that could name another program.
        file = Cp1251ToWide(WidePathToCp1251(file));
        HWND edit = Item(IDC_edExec);
        // The path is appended in quotes, so a path with blanks stays one word, and any text
        // already in the edit is kept.
        SetWindowTextW(edit, (WindowTextW(edit) + L"\"" + file + L"\"").c_str());
    }
}

// ---------------------------------------------------------------- pmMacro

LRESULT CALLBACK TEventForm::MacroMenuProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR Id,
                                           DWORD_PTR Self) {
    // The subclass removes itself when the edit goes away; the message still passes on to the
    // default processing below.
    if (Msg == WM_NCDESTROY) RemoveWindowSubclass(Wnd, MacroMenuProc, Id);
    // Every message but the context menu goes on to the edit unchanged.
    if (Msg != WM_CONTEXTMENU) return DefSubclassProc(Wnd, Msg, WParam, LParam);
    int x = GET_X_LPARAM(LParam), y = GET_Y_LPARAM(LParam);
    // Coordinates of -1,-1 mean the menu was asked for from the keyboard.
    if (x == -1 && y == -1) {
        // From the keyboard: under the edit's left corner.
        RECT r;
        GetWindowRect(Wnd, &r);
        x = r.left;
        y = r.bottom;
    }
    auto* form = reinterpret_cast<TEventForm*>(Self);
    // An exception must not unwind through the system's window procedure, so it is shown here
    // instead.
    try {
        form->PopupMacroMenu(Wnd, x, y);
    } catch (const std::exception& e) {
        Application.ShowException(e);
    }
    // Returning 0 keeps the edit's own context menu from appearing.
    return 0;
}

void TEventForm::PopupMacroMenu(HWND Edit, int X, int Y) {
    TMenuHandle popup(CreatePopupMenu());
    if (!popup.Valid()) return;
    const HMENU menu = popup.Get();
    // The value items get consecutive identifiers from IDM_macroValue, one per parameter, in
    // ParamTexts order.
    for (std::size_t i = 0; i < ParamTexts.size(); ++i)
        AppendMenuW(menu, MF_STRING, IDM_macroValue + i, Cp1251ToWide(ParamTexts[i]).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_miCopy, Cp1251ToWide("Копировать").c_str());
    AppendMenuW(menu, MF_STRING, IDM_miCut, Cp1251ToWide("Вырезать").c_str());
    AppendMenuW(menu, MF_STRING, IDM_miPaste, Cp1251ToWide("Вставить").c_str());
    // With TPM_RETURNCMD and TPM_NONOTIFY the choice comes back as the result (0 for none) and no
    // WM_COMMAND reaches the form.
    const int cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, X, Y, 0, Handle(), nullptr);
    // The menu is destroyed before the chosen item is carried out.
    popup.Reset();
    if (cmd >= IDM_macroValue && cmd < IDM_macroValue + static_cast<int>(ParamTexts.size()))
        miACInpVoltageClick(Edit, cmd - IDM_macroValue);
    else if (cmd == IDM_miCopy)
        miCopyClick(Edit);
    else if (cmd == IDM_miCut)
        miCutClick(Edit);
    else if (cmd == IDM_miPaste)
        miPasteClick(Edit);
}

namespace {
bool IsPlainEdit(HWND Wnd) {
    wchar_t cls[16] = {};
    // The class name is compared with "Edit" ignoring case; a null window or a failed lookup
    // counts as not an edit.
    return Wnd && GetClassNameW(Wnd, cls, 16) && _wcsicmp(cls, L"Edit") == 0;
}
bool HasSelection(HWND Edit) {
    DWORD from = 0, to = 0;
    SendMessageW(Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    // EM_GETSEL gives the start and end of the selection; a selection exists only when the end
    // lies past the start.
    return to > from;
}
}  // namespace

void TEventForm::miACInpVoltageClick(HWND Edit, int Tag) {
    // Nothing happens for a window that is no edit or for a Tag outside ParamNames.
    if (!IsPlainEdit(Edit) || Tag < 0 || Tag >= static_cast<int>(ParamNames.size())) return;
    DWORD from = 0, to = 0;
    SendMessageW(Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    std::wstring text = WindowTextW(Edit);
    const std::wstring name = L"$" + Cp1251ToWide(ParamNames[static_cast<std::size_t>(Tag)]);
    // The macro goes in at the start of the selection, which it does not replace; a start past the
    // text is clamped to its end.
    const std::size_t at = std::min<std::size_t>(from, text.size());
    text.insert(at, name);
    SetWindowTextW(Edit, text.c_str());
    // The caret lands just past the macro: in "abc" with the caret at 1 and a name of "$X", the
    // text becomes "a$Xbc" and the caret goes to 3.
    const WPARAM caret = at + name.size();
    SendMessageW(Edit, EM_SETSEL, caret, static_cast<LPARAM>(caret));
}

void TEventForm::miCopyClick(HWND Edit) {
    // Copy and cut need a selection; paste below works with just the caret.
    if (IsPlainEdit(Edit) && HasSelection(Edit)) SendMessageW(Edit, WM_COPY, 0, 0);
}

void TEventForm::miCutClick(HWND Edit) {
    if (IsPlainEdit(Edit) && HasSelection(Edit)) SendMessageW(Edit, WM_CUT, 0, 0);
}

void TEventForm::miPasteClick(HWND Edit) {
    if (IsPlainEdit(Edit)) SendMessageW(Edit, WM_PASTE, 0, 0);
}

// ---------------------------------------------------------------- drop-down lists

void TEventForm::FixCombo(HWND Sender) { TMainForm::AdjustDropDownWidth(Sender); }

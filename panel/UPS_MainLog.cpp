// The log page "Протокол" and the terminal page "Терминал" of the main window.
//
// The log list shows the newest record on top.  Records come from the log
// file at start and after each change of the filter, and one by one from the
// monitor.  A separator row (image 0, no texts) marks the end of a run of the
// monitor; the list never begins with one and never shows two in a row.
//
// The terminal sends each line the user ends with Enter to the UPS as a custom
// command and writes the reply below it.  Enter is handled here, with its
// character, and never by the rich edit itself, so that a refused Enter breaks
// no line whichever of the key's messages the control would break it on.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/DateText.h"
#include "base/Handles.h"
#include "base/SysUtils.h"
#include "base/Text.h"
#include "panel/ListView.h"
#include "panel/UPS_Diag.h"
#include "panel/UPS_Main.h"
#include "shared/UPS_Files.h"

namespace {

// ---------------------------------------------------------------- images of the log kinds

// The image list of the log kinds, indexed by TLogKind: the pictures of the
// program's resources.
HIMAGELIST MakeLogImages() {
    static const wchar_t* const pictures[] = {L"LOG_NONE", L"LOG_INFO", L"LOG_WARNING", L"LOG_ERROR", L"LOG_USER"};
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 5, 0);
    if (!list) throw Exception("The log's image list cannot be created");
    TScopeGuard unfinished([list] { ImageList_Destroy(list); });
    for (const wchar_t* name : pictures) {
        // Shared: the icons stay the module's, only their pictures are copied.
        auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON, 16, 16, LR_SHARED));
        if (!icon || ImageList_ReplaceIcon(list, -1, icon) < 0)
            throw Exception("The log's image list cannot be created");
    }
    // The list view it is given to destroys it.
    unfinished.Dismiss();
    return list;
}

// ---------------------------------------------------------------- the log list

// The date and, unless it is midnight to the second, the time.  A time that
// is no date at all (a damaged record) shows nothing rather than hiding the
// rest of the log.
std::string LogTimeText(double Time) {
    try {
        const TDateTimeFields f = DecodeDateTime(Time);
        std::string s = DateToStr(Time);
        if (f.Hour || f.Minute || f.Second) s += ' ' + TimeToStr(Time);
        return s;
    } catch (const EConvertError&) {
        return {};
    }
}

// ---------------------------------------------------------------- the terminal's text

// The rich edit's whole text; a paragraph ends with a single '\r', so that
// positions in it are the control's character positions.
std::wstring TerminalText(HWND Edit) {
    GETTEXTLENGTHEX len{GTL_NUMCHARS | GTL_PRECISE, 1200};
    const LRESULT n = SendMessageW(Edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&len), 0);
    if (n <= 0) return {};
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    GETTEXTEX get{static_cast<DWORD>(text.size() * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
    text.resize(static_cast<std::size_t>(
        SendMessageW(Edit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

// The number of lines, where an empty line at the very end (after a final
// line break, or the only line of an empty text) does not count.
std::size_t CountedLines(const std::wstring& Text) {
    const std::size_t breaks = static_cast<std::size_t>(std::count(Text.begin(), Text.end(), L'\r'));
    return Text.empty() || Text.back() == L'\r' ? breaks : breaks + 1;
}

// The line (from 1) that holds character position Pos.
std::size_t LineAt(const std::wstring& Text, std::size_t Pos) {
    Pos = std::min(Pos, Text.size());
    return static_cast<std::size_t>(std::count(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(Pos), L'\r')) +
           1;
}

std::wstring LineText(const std::wstring& Text, std::size_t Line) {
    std::size_t start = 0;
    for (std::size_t i = 1; i < Line; ++i) start = Text.find(L'\r', start) + 1;
    const std::size_t end = Text.find(L'\r', start);
    return Text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

// The bytes of a typed line: blanks removed, an odd last digit dropped.  A
// line that holds anything but hexadecimal digits and blanks (pasted, or
// loaded from the terminal file) is refused whole: false.
bool LineBytes(const std::wstring& Line, std::vector<uint8_t>& Bytes) {
    std::wstring digits;
    for (wchar_t c : Line)
        if (c != L' ') digits += c;
    digits.resize(digits.size() / 2 * 2);
    Bytes.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int hi = HexDigit(digits[i]), lo = HexDigit(digits[i + 1]);
        if (hi < 0 || lo < 0) return false;
        Bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

bool KeyAccepted(wchar_t Key) { return Key == 8 || Key == 13 || Key == L' ' || HexDigit(Key) >= 0; }

// Text at the caret, in a colour; the caret ends after it.
void InsertColored(HWND Edit, const std::wstring& Text, TColor Color) {
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = ColorToRGB(Color);
    SendMessageW(Edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    SendMessageW(Edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Text.c_str()));
}

constexpr TColor TerminalFontColor = clWhite;
constexpr UINT_PTR TerminalSubclassId = 1;

LRESULT CALLBACK TerminalProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR, DWORD_PTR Form) {
    switch (Msg) {
    case WM_KEYDOWN:
        // The line break comes with the character, below.
        if (WParam == VK_RETURN) return 0;
        break;
    case WM_CHAR: {
        wchar_t key = static_cast<wchar_t>(WParam);
        // Nothing may unwind through the platform's frames.
        try {
            reinterpret_cast<TMainForm*>(Form)->reTerminalKeyPress(Wnd, key);
        } catch (const std::exception& e) {
            Application.ShowException(e);
            return 0;
        }
        if (key == 0) return 0;
        if (key == L'\r') {
            SendMessageW(Wnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\r"));
            return 0;
        }
        return DefSubclassProc(Wnd, Msg, key, LParam);
    }
    case WM_NCDESTROY: RemoveWindowSubclass(Wnd, TerminalProc, TerminalSubclassId); break;
    default: break;
    }
    return DefSubclassProc(Wnd, Msg, WParam, LParam);
}

}  // namespace

// ---------------------------------------------------------------- log page

void TMainForm::InitLogPage() {
    HWND list = Item(IDC_lvLog);
    if (!list) return;
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // The list destroys the image list with itself.
    ilIcons = MakeLogImages();
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(ilIcons));
    const struct {
        const char* Caption;
        int Width;
    } columns[] = {{"Тип", 40}, {"Устройство", 100}, {"Время", 120}, {"Описание", 180}};
    for (int i = 0; i < static_cast<int>(std::size(columns)); ++i) {
        std::wstring caption = Cp1251ToWide(columns[i].Caption);
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = caption.data();
        c.cx = columns[i].Width;
        c.iSubItem = i;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
    }
    // Item i selects the log kind i; item 0 all kinds.
    for (const char* filter : {"Все", "Информация", "Предупреждения", "Ошибки", "Пользовательские"})
        SendItem(IDC_cbFilter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp1251ToWide(filter).c_str()));
    SendItem(IDC_cbFilter, CB_SETCURSEL, 0);
    OnCommand(IDC_cbFilter, CBN_SELCHANGE, &TMainForm::cbFilterChange);
    OnCommand(IDC_cbFilter, CBN_DROPDOWN, &TMainForm::FixCombo);
    OnCommand(IDC_btnClearLog, BN_CLICKED, &TMainForm::btnClearLogClick);
    OnCommand(IDC_btnDiag, BN_CLICKED, &TMainForm::btnDiagClick);
    OnNotify(IDC_lvLog, LVN_GETDISPINFOW, &TMainForm::lvLogOwnerData);
    OnNotify(IDC_lvLog, LVN_ODFINDITEMW, &TMainForm::lvLogOwnerData);
}

void TMainForm::LoadLog(const std::string& FileName) {
    HWND list = Item(IDC_lvLog);
    if (!list) return;
    // The monitor keeps the log open for appending: it must stay writable.
    TFileHandle file(OpenDataFile(FileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    if (!file.Valid()) return;
    const HANDLE f = file.Get();
    const int filter = std::max(0, static_cast<int>(SendItem(IDC_cbFilter, CB_GETCURSEL)));
    const std::size_t before = FLog.Count();
    // Each record goes on top, so the file's last record ends up first.  What
    // the monitor appends meanwhile comes through the pipe.
    if (ReadFileHeader(f, fkLog))
        ReadRecordBlocks(f, sizeof(TLogRec), RecordsInFile(f, sizeof(TLogRec)) * sizeof(TLogRec),
                         [this, filter](const uint8_t* Records, std::size_t Count) {
                             const auto* recs = reinterpret_cast<const TLogRec*>(Records);
                             for (std::size_t i = 0; i < Count; ++i) FLog.Add(recs[i], filter);
                         });
    file.Reset();
    if (FLog.Count() != before) SetRowCount(list, FLog.Count());
}

void TMainForm::AddLogRecord(const TLogRec& Rec) {
    HWND list = Item(IDC_lvLog);
    if (!list) return;
    const int filter = std::max(0, static_cast<int>(SendItem(IDC_cbFilter, CB_GETCURSEL)));
    if (!FLog.Add(Rec, filter)) return;
    // The new row comes on top: the selected and the focused record keep
    // their marks one row further down, as when a row is inserted.
    const int selected = SelectedRow(list), focused = FocusedRow(list);
    SetRowCount(list, FLog.Count());
    SetRowState(list, focused < 0 ? -1 : focused + 1, LVIS_FOCUSED, LVIS_FOCUSED);
    SetRowState(list, selected < 0 ? -1 : selected + 1, LVIS_SELECTED, LVIS_SELECTED);
}

LRESULT TMainForm::lvLogOwnerData(HWND, NMHDR& Header) {
    // Typing in the list looks for a row's caption, and no row has one.
    if (Header.code == LVN_ODFINDITEMW) return -1;
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW&>(Header).item;
    if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= FLog.Count()) return 0;
    const TLogRec& rec = FLog.Row(static_cast<std::size_t>(item.iItem));
    // A separator row shows neither image (index 0 is empty) nor texts.
    if (item.mask & LVIF_IMAGE) item.iImage = rec.FKind;
    if (item.mask & LVIF_TEXT) {
        const bool texts = rec.FKind != lkSeparator;
        switch (item.iSubItem) {
        case 1: SetCellText(item, texts ? rec.FSource.View() : ""); break;
        case 2: SetCellText(item, texts ? LogTimeText(rec.FTime) : ""); break;
        case 3: SetCellText(item, texts ? rec.FText.View() : ""); break;
        default: SetCellText(item, ""); break;
        }
    }
    return 0;
}

void TMainForm::ClearLogList() {
    FLog.Clear();
    // No rows, no selection: the list drops the marks of the rows it loses.
    SetRowCount(Item(IDC_lvLog), 0);
}

void TMainForm::cbFilterChange(HWND) {
    HWND list = Item(IDC_lvLog);
    if (!list) return;
    // Records that came through the pipe are in the file too: the monitor
    // writes each one it sends.
    TListUpdate update(list);
    ClearLogList();
    LoadLog(FDataDir + LogFileName);
}

void TMainForm::btnClearLogClick(HWND) {
    if (MessageBox1251(Handle(), "Вы действительно хотите очисить протокол (в том числе отфильтрованние события)?",
                       "Внимание", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The monitor empties the file and answers nothing; a broken pipe is
    // noticed by the next pipe tick.
    if (!MsgSend(FPipe, MsgCreate(mcClearLog))) return;
    HWND list = Item(IDC_lvLog);
    if (!list) return;
    TListUpdate update(list);
    ClearLogList();
}

void TMainForm::btnDiagClick(HWND) {
    if (FIni) ShowDiagram(Handle(), FDataDir, *FIni);
}

// ---------------------------------------------------------------- terminal page

void TMainForm::InitTerminalPage() {
    HWND edit = Item(IDC_reTerminal);
    if (!edit) return;
    SendMessageW(edit, EM_SETBKGNDCOLOR, 0, ColorToRGB(clBlack));
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_COLOR | CFM_CHARSET;
    cf.dwEffects = CFE_BOLD;
    cf.yHeight = 11 * 1440 / 96;  // a height of 11 pixels, in twips
    cf.crTextColor = ColorToRGB(TerminalFontColor);
    cf.bCharSet = RUSSIAN_CHARSET;
    wcscpy(cf.szFaceName, L"Courier New");
    SendMessageW(edit, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
    SendMessageW(edit, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
    // The page is kept across runs in "Term.ups": the control's default limit
    // of 32 K characters would stop the typing for good once reached.
    SendMessageW(edit, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    // Nothing to undo yet: the switch to rich text at start needs that.
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    // Setting the format marked the text changed: only the user's changes
    // and the replies are worth a "Term.ups" at the end.
    SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
    if (!SetWindowSubclass(edit, TerminalProc, TerminalSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        throw Exception("The terminal cannot be set up");
}

void TMainForm::reTerminalKeyPress(HWND Sender, wchar_t& Key) {
    if (!KeyAccepted(Key)) {
        Key = 0;
        MessageBeep(0);
        return;
    }
    if (Key != L'\r') return;
    const std::wstring text = TerminalText(Sender);
    CHARRANGE sel{};
    SendMessageW(Sender, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    const std::size_t last = CountedLines(text);
    // Only the last line is sent; Enter elsewhere, and on the empty line
    // after a reply, does nothing.
    if (last == 0 || LineAt(text, static_cast<std::size_t>(std::max<LONG>(sel.cpMin, 0))) != last) {
        Key = 0;
        return;
    }
    std::vector<uint8_t> bytes;
    // The monitor takes no more data than fits its answer buffer.
    if (!LineBytes(LineText(text, last), bytes) || bytes.size() > AnswerMaxLen) {
        Key = 0;
        MessageBeep(0);
        return;
    }
    if (bytes.empty()) return;
    auto msg = MsgCreate(mcCommand);
    const uint8_t code = ccCustomCommand;
    MsgAppend(*msg, &code, sizeof code);
    MsgAppend(*msg, bytes.data(), bytes.size());
    if (!MsgSend(FPipe, std::move(msg))) return;
    MsgSend(FPipe, MsgCreate(mcPollNow));
    ShowWait(true, "");
}

void TMainForm::TerminalOutput(const std::string& Text, TColor Color) {
    std::string line = Text;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    HWND edit = Item(IDC_reTerminal);
    if (edit && !line.empty()) {
        // After the last line, so that the empty line the user's Enter began
        // takes the reply; then a fresh line to type on.
        const std::wstring text = TerminalText(edit);
        const LONG end = static_cast<LONG>(text.size());
        CHARRANGE at{end, end};
        SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
        const bool lastLineEmpty = text.empty() || text.back() == L'\r';
        if (!lastLineEmpty) InsertColored(edit, L"\r", TerminalFontColor);
        InsertColored(edit, Cp1251ToWide(line), Color);
        InsertColored(edit, lastLineEmpty ? L"\r\r" : L"\r", TerminalFontColor);
        PostMessageW(edit, EM_SCROLL, SB_LINEDOWN, 0);
    }
    HideWait();
}

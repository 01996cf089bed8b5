// A form's controls: placed and dressed as the template says, and what the
// code reads and sets on one of them (text, state, size, font, colours,
// cursor, glyph); the rich edit's files and the tool tips.
#include "panel/Forms.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>

#include "base/Paths.h"
#include "base/Text.h"
#include "panel/FormsInternal.h"

namespace {

// Group boxes, lowered panels and tab controls hold other controls on the
// screen: they lie under them.
bool IsContainer(const TTemplateItem& Item) {
    // A button counts only as a group box, a static only with a sunken edge style, and any tab
    // control counts.
    if (SameClass(Item.ClassName, L"Button")) return (Item.Style & BS_TYPEMASK) == BS_GROUPBOX;
    if (SameClass(Item.ClassName, L"Static")) return (Item.ExStyle & (WS_EX_STATICEDGE | WS_EX_CLIENTEDGE)) != 0;
    return SameClass(Item.ClassName, WC_TABCONTROLW);
}

HFONT MakeFont(const TFontSpec& Spec) {
    // Height goes straight to CreateFontW, so its sign follows that function's rule for cell
    // versus character height; a failure throws instead of returning a null font.
    HFONT f = CreateFontW(Spec.Height, 0, 0, 0, Spec.Bold ? FW_BOLD : FW_NORMAL, Spec.Italic, Spec.Underline, FALSE,
                          Spec.Charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, Spec.Name.c_str());
    if (!f) throw Exception("Font cannot be created");
    return f;
}

// ---------------------------------------------------------------- rich text streams

struct TMemoryStream {
    const char* Data;
    std::size_t Size, Pos = 0;
};

DWORD CALLBACK ReadMemory(DWORD_PTR Cookie, LPBYTE Buffer, LONG Count, LONG* Done) {
    auto* m = reinterpret_cast<TMemoryStream*>(Cookie);
    // Hands out at most Count bytes per call; once Pos reaches Size the call reports zero bytes,
    // which ends the stream.
    const std::size_t n = std::min(m->Size - m->Pos, static_cast<std::size_t>(Count));
    std::memcpy(Buffer, m->Data + m->Pos, n);
    m->Pos += n;
    *Done = static_cast<LONG>(n);
    return 0;
}

DWORD CALLBACK WriteStream(DWORD_PTR Cookie, LPBYTE Buffer, LONG Count, LONG* Done) {
    DWORD n = 0;
    // A failed or short write returns nonzero, which stops EM_STREAMOUT and shows up in
    // SaveRichText as a nonzero dwError.
    if (!WriteFile(reinterpret_cast<HANDLE>(Cookie), Buffer, static_cast<DWORD>(Count), &n, nullptr) ||
        n != static_cast<DWORD>(Count))
        return 1;
    *Done = static_cast<LONG>(n);
    return 0;
}

}  // namespace

bool LoadRichText(HWND Edit, const std::string& Path) {
    std::string bytes;
    if (!ReadWholeFile1251(Path, FILE_SHARE_READ, 1ULL << 30, bytes)) return false;
    // Plain text is the system's own code page 1251, whatever the user's is.
    const bool rtf = bytes.compare(0, 5, "{\\rtf") == 0;
    std::wstring text;
    if (!rtf) text = Cp1251ToWide(bytes);
    // For plain text the stream serves the UTF-16 conversion, so its size is counted in bytes, two
    // per wchar_t.
    TMemoryStream m = rtf ? TMemoryStream{bytes.data(), bytes.size()}
                          : TMemoryStream{reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)};
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&m), 0, ReadMemory};
    SendMessageW(Edit, EM_STREAMIN, rtf ? SF_RTF : SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&es));
    SendMessageW(Edit, EM_SETMODIFY, FALSE, 0);
    return es.dwError == 0;
}

void AddToolTip(HWND Tips, HWND Owner, HWND Control, const std::string& Text) {
    std::wstring text = Cp1251ToWide(Text);
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tool tip take the
    // control's mouse messages itself.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = Owner;
    ti.uId = reinterpret_cast<UINT_PTR>(Control);
    ti.lpszText = text.data();
    SendMessageW(Tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

bool SaveRichText(HWND Edit, const std::string& Path) {
    // No sharing and CREATE_ALWAYS: an existing file is replaced and truncated before the rich
    // edit writes into it.
    TFileHandle f(CreateFile1251(Path, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    if (!f.Valid()) return false;
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(f.Get()), 0, WriteStream};
    SendMessageW(Edit, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
    // Closed here, so that a close that fails counts as a failed save.
    const bool closed = CloseHandle(f.Release());
    if (es.dwError != 0 || !closed) return false;
    // The modified flag is cleared only when both the stream and the close succeeded.
    SendMessageW(Edit, EM_SETMODIFY, FALSE, 0);
    return true;
}

void TForm::Layout(HWND Dlg, const TFormTemplate& Tpl) {
    std::vector<HWND> controls;
    // Children are taken in window order and paired with the template items by index, so both must
    // list them in the same order; a different count or Id throws.
    for (HWND c = GetWindow(Dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) controls.push_back(c);
    if (controls.size() != Tpl.Items.size()) throw Exception("A form's controls differ from its template");
    // Kept in FFonts because WM_SETFONT leaves the font with its sender, so it must last as long
    // as the controls that use it.
    FFonts.emplace_back(MakeFont(Tpl.Font));
    HFONT font = FFonts.back().Get();
    SendMessageW(Dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    std::vector<std::pair<long long, HWND>> containers;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const TTemplateItem& item = Tpl.Items[i];
        HWND c = controls[i];
        if (GetDlgCtrlID(c) != item.Id) throw Exception("A form's controls differ from its template");
        // Without this, overlapping siblings, such as a control inside a group box, would paint
        // over each other.
        SetWindowLongPtrW(c, GWL_STYLE, GetWindowLongPtrW(c, GWL_STYLE) | WS_CLIPSIBLINGS);
        SetWindowPos(c, nullptr, item.X, item.Y, item.Width, item.Height, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The area is a long long so that width times height cannot overflow int.
        if (IsContainer(item)) containers.push_back({1LL * item.Width * item.Height, c});
    }
    std::stable_sort(containers.begin(), containers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Smallest first, each sent to the bottom in turn, so the largest ends lowest: a 200x100 group
    // box inside a 300x200 tab control goes down first, then the tab goes under it. Equal areas
    // keep template order.
    for (const auto& [area, c] : containers)
        SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HWND TForm::Item(int Id) const {
    // Id 0 names no control; the pages are searched after the form itself, and the first match
    // wins.
    if (!FHandle || Id == 0) return nullptr;
    if (HWND c = GetDlgItem(FHandle, Id)) return c;
    for (HWND page : FPages)
        if (HWND c = GetDlgItem(page, Id)) return c;
    return nullptr;
}

std::string TForm::ItemText(int Id) const {
    HWND c = Item(Id);
    if (!c) return {};
    return WindowText1251(c);
}

void TForm::SetItemText(int Id, const std::string& Text) {
    if (HWND c = Item(Id)) SetWindowTextW(c, Cp1251ToWide(Text).c_str());
}

void TForm::SetItemEnabled(int Id, bool Value) {
    if (HWND c = Item(Id)) EnableWindow(c, Value);
}

bool TForm::ItemChecked(int Id) const { return SendItem(Id, BM_GETCHECK) == BST_CHECKED; }

void TForm::SetItemChecked(int Id, bool Value) {
    HWND c = Item(Id);
    if (!c || ItemChecked(Id) == Value) return;
    SendMessageW(c, BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0);
    // Setting a changed state runs the BN_CLICKED handlers as a click would; an unchanged state
    // runs nothing.
    DispatchCommand(Id, BN_CLICKED, c);
}

LRESULT TForm::SendItem(int Id, UINT Msg, WPARAM WParam, LPARAM LParam) const {
    HWND c = Item(Id);
    return c ? SendMessageW(c, Msg, WParam, LParam) : 0;
}

void TForm::AutoSize(int Id) {
    HWND c = Item(Id);
    if (!c) return;
    const std::wstring s = WindowTextW(c);
    RECT r{0, 0, 0, 0};
    {
        const TWindowDC dc = ClientDC(c);
        const TSelection font(dc.Get(), ControlFont(c));
        // The DC and the selected font exist only in this block, so both are done with before the
        // control is resized.
        DrawTextW(dc.Get(), s.c_str(), static_cast<int>(s.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The last glyph may reach past its advance: a little room for it.
    SetWindowPos(c, nullptr, 0, 0, r.right + 2, r.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// operator[] creates an empty style the first time a control is named, which is how the setters
// below add entries.
TForm::TStyle& TForm::StyleOf(HWND Control) { return FStyles[Control]; }

void TForm::SetItemFont(int Id, const TFontSpec& Font) {
    HWND c = Item(Id);
    if (!c) return;
    HFONT f = MakeFont(Font);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
    // The new font is held in the control's style entry, so it lasts while the control may still
    // use it.
    StyleOf(c).Font.Reset(f);
}

void TForm::SetItemFontColor(int Id, TColor Color) {
    HWND c = Item(Id);
    if (!c) return;
    TStyle& s = StyleOf(c);
    s.HasFontColor = true;
    s.FontColor = Color;
    InvalidateRect(c, nullptr, TRUE);
}

void TForm::SetItemColor(int Id, TColor Color) {
    HWND c = Item(Id);
    if (!c) return;
    // The brush is held by the control's style; ControlColor hands it back when the control
    // paints.
    HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
    if (!b) throw Exception("Brush cannot be created");
    StyleOf(c).Brush.Reset(b);
    InvalidateRect(c, nullptr, TRUE);
}

void TForm::SetItemGlyph(int Id, const wchar_t* IconName) {
    HWND c = Item(Id);
    if (!c) return;
    // Shared: the system keeps it for the life of the program.
    HANDLE icon = LoadImageW(Instance(), IconName, IMAGE_ICON, 16, 16, LR_SHARED);
    if (!icon) throw Exception("Button picture missing");
    SendMessageW(c, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

void TForm::SetItemCursor(int Id, LPCWSTR Cursor) {
    // A null instance loads a system cursor; it is only recorded here and applied when the form
    // answers WM_SETCURSOR.
    if (HWND c = Item(Id)) StyleOf(c).Cursor = LoadCursorW(nullptr, Cursor);
}

INT_PTR TForm::ControlColor(UINT Msg, HDC Dc, HWND Control) {
    auto it = FStyles.find(Control);
    // FALSE leaves the control with its default colours when nothing was set for it.
    if (it == FStyles.end() || (!it->second.HasFontColor && !it->second.Brush.Valid())) return FALSE;
    const TStyle& s = it->second;
    if (s.HasFontColor) SetTextColor(Dc, ColorToRGB(s.FontColor));
    if (s.Brush.Valid()) {
        LOGBRUSH lb{};
        // The brush's own colour is also set as the text background, so the cells behind the text
        // match the fill.
        GetObjectW(s.Brush.Get(), sizeof lb, &lb);
        SetBkColor(Dc, lb.lbColor);
        return reinterpret_cast<INT_PTR>(s.Brush.Get());
    }
    // With only a text colour set, the background falls back to the window colour for edits and
    // list boxes and to the button face for the rest.
    const int back = Msg == WM_CTLCOLOREDIT || Msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW : COLOR_BTNFACE;
    SetBkColor(Dc, GetSysColor(back));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(back));
}

#include "panel/Forms.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>

#include "base/Paths.h"
#include "base/Text.h"

TApplication Application;

namespace {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// ---------------------------------------------------------------- template reader

class TTemplateReader {
public:
    TTemplateReader(const uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}
    uint16_t Word() {
        uint16_t v;
        Take(&v, sizeof v);
        return v;
    }
    uint32_t DWord() {
        uint32_t v;
        Take(&v, sizeof v);
        return v;
    }
    int Short() { return static_cast<int16_t>(Word()); }
    uint8_t Byte() {
        uint8_t v;
        Take(&v, sizeof v);
        return v;
    }
    std::wstring String() {
        std::wstring s;
        for (uint16_t c; (c = Word()) != 0;) s.push_back(static_cast<wchar_t>(c));
        return s;
    }
    // A string, an ordinal (0xFFFF, then the number) or nothing (0).
    std::wstring StringOrOrdinal(uint16_t& Ordinal) {
        Ordinal = 0;
        const std::size_t at = FPos;
        const uint16_t first = Word();
        if (first == 0) return {};
        if (first == 0xFFFF) {
            Ordinal = Word();
            return {};
        }
        FPos = at;
        return String();
    }
    void Skip(std::size_t n) {
        if (n > FSize - FPos) throw Exception("Damaged form template");
        FPos += n;
    }
    // Items start on a 4-byte boundary of the template.
    void AlignDWord() { FPos = std::min(FSize, FPos + (4 - FPos % 4) % 4); }

private:
    void Take(void* Out, std::size_t n) {
        if (n > FSize - FPos) throw Exception("Damaged form template");
        std::memcpy(Out, FData + FPos, n);
        FPos += n;
    }
    const uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

std::wstring PredefinedClass(uint16_t Ordinal) {
    switch (Ordinal) {
    case 0x80: return L"Button";
    case 0x81: return L"Edit";
    case 0x82: return L"Static";
    case 0x83: return L"ListBox";
    case 0x84: return L"ScrollBar";
    case 0x85: return L"ComboBox";
    default: return {};
    }
}

bool SameClass(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// Group boxes, lowered panels and tab controls hold other controls on the
// screen: they lie under them.
bool IsContainer(const TTemplateItem& Item) {
    if (SameClass(Item.ClassName, L"Button")) return (Item.Style & BS_TYPEMASK) == BS_GROUPBOX;
    if (SameClass(Item.ClassName, L"Static")) return (Item.ExStyle & (WS_EX_STATICEDGE | WS_EX_CLIENTEDGE)) != 0;
    return SameClass(Item.ClassName, WC_TABCONTROLW);
}

HFONT MakeFont(const TFontSpec& Spec) {
    HFONT f = CreateFontW(Spec.Height, 0, 0, 0, Spec.Bold ? FW_BOLD : FW_NORMAL, Spec.Italic, Spec.Underline, FALSE,
                          Spec.Charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, Spec.Name.c_str());
    if (!f) throw Exception("Font cannot be created");
    return f;
}

void RegisterFormClass(const std::wstring& Name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(Instance(), Name.c_str(), &wc)) return;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = Instance();
    wc.hIcon = LoadIconW(Instance(), L"MAINICON");
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = Name.c_str();
    if (!RegisterClassExW(&wc)) throw Exception("Form class cannot be registered");
}

// What WM_INITDIALOG gets: the form whose window or page it is.
struct TDialogInit {
    TForm* Form;
    const TFormTemplate* Template;
};

// ---------------------------------------------------------------- rich text streams

struct TMemoryStream {
    const char* Data;
    std::size_t Size, Pos = 0;
};

DWORD CALLBACK ReadMemory(DWORD_PTR Cookie, LPBYTE Buffer, LONG Count, LONG* Done) {
    auto* m = reinterpret_cast<TMemoryStream*>(Cookie);
    const std::size_t n = std::min(m->Size - m->Pos, static_cast<std::size_t>(Count));
    std::memcpy(Buffer, m->Data + m->Pos, n);
    m->Pos += n;
    *Done = static_cast<LONG>(n);
    return 0;
}

DWORD CALLBACK WriteStream(DWORD_PTR Cookie, LPBYTE Buffer, LONG Count, LONG* Done) {
    DWORD n = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(Cookie), Buffer, static_cast<DWORD>(Count), &n, nullptr) ||
        n != static_cast<DWORD>(Count))
        return 1;
    *Done = static_cast<LONG>(n);
    return 0;
}

// ---------------------------------------------------------------- masked edits

// What a masked edit shows, from inside its subclass.
std::wstring ShownText(HWND Edit) {
    std::wstring s(static_cast<std::size_t>(DefSubclassProc(Edit, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(DefSubclassProc(Edit, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()))));
    return s;
}

std::wstring ClipboardText(HWND Owner) {
    std::wstring text;
    if (!OpenClipboard(Owner)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT))
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    CloseClipboard();
    return text;
}

LRESULT CALLBACK MaskProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR Id, DWORD_PTR Data) {
    const TEditMask& mask = *reinterpret_cast<const TEditMask*>(Data);
    auto selection = [Wnd](std::size_t& From, std::size_t& To) {
        DWORD f = 0, t = 0;
        DefSubclassProc(Wnd, EM_GETSEL, reinterpret_cast<WPARAM>(&f), reinterpret_cast<LPARAM>(&t));
        From = f;
        To = t;
    };
    auto apply = [Wnd](const TEditMask::TEdit& Edit) {
        if (Edit.Refused) MessageBeep(0);
        DefSubclassProc(Wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Edit.Shown.c_str()));
        DefSubclassProc(Wnd, EM_SETSEL, Edit.Caret, static_cast<LPARAM>(Edit.Caret));
        return 0;
    };
    std::size_t from = 0, to = 0;
    switch (Msg) {
    case WM_SETTEXT: {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(LParam);
        const std::wstring shown = mask.Shown(text ? text : L"");
        return DefSubclassProc(Wnd, WM_SETTEXT, WParam, reinterpret_cast<LPARAM>(shown.c_str()));
    }
    case WM_GETTEXT: {
        // The field's text: what the mask shows as blank is a space.
        if (WParam == 0) return 0;
        const std::wstring text = mask.Text(ShownText(Wnd));
        const std::size_t n = std::min<std::size_t>(text.size(), WParam - 1);
        std::copy_n(text.data(), n, reinterpret_cast<wchar_t*>(LParam));
        reinterpret_cast<wchar_t*>(LParam)[n] = L'\0';
        return static_cast<LRESULT>(n);
    }
    case WM_CHAR:
        // Control characters are the edit's own shortcuts (copy, cut, paste,
        // undo), which come back here as messages.
        if (WParam != VK_BACK && WParam < L' ') break;
        selection(from, to);
        if (WParam == VK_BACK) return apply(mask.Backspace(ShownText(Wnd), from, to));
        return apply(mask.Type(ShownText(Wnd), from, to, static_cast<wchar_t>(WParam)));
    case WM_KEYDOWN:
        if (WParam != VK_DELETE) break;
        if (GetKeyState(VK_SHIFT) < 0) return SendMessageW(Wnd, WM_CUT, 0, 0);
        selection(from, to);
        return apply(mask.Delete(ShownText(Wnd), from, to));
    case WM_PASTE: selection(from, to); return apply(mask.Paste(ShownText(Wnd), from, to, ClipboardText(Wnd)));
    case WM_CUT:
    case WM_CLEAR:
        selection(from, to);
        if (to <= from) return 0;
        if (Msg == WM_CUT) DefSubclassProc(Wnd, WM_COPY, 0, 0);
        return apply(mask.Delete(ShownText(Wnd), from, to));
    case WM_UNDO:
    case EM_UNDO:
        // The field has no earlier state worth going back to.
        return 0;
    case WM_NCDESTROY: RemoveWindowSubclass(Wnd, MaskProc, Id); break;
    default: break;
    }
    return DefSubclassProc(Wnd, Msg, WParam, LParam);
}

wchar_t LocaleSeparator(LCTYPE What, wchar_t Default) {
    wchar_t buf[8] = {};
    return GetLocaleInfoW(LOCALE_USER_DEFAULT, What, buf, 8) > 1 ? buf[0] : Default;
}

}  // namespace

TFormTemplate LoadFormTemplate(int TemplateId) {
    HRSRC res = FindResourceW(Instance(), MAKEINTRESOURCEW(TemplateId), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    HGLOBAL mem = res ? LoadResource(Instance(), res) : nullptr;
    const void* data = mem ? LockResource(mem) : nullptr;
    if (!data) throw Exception("Form template " + std::to_string(TemplateId) + " not found");
    TTemplateReader r(static_cast<const uint8_t*>(data), SizeofResource(Instance(), res));
    TFormTemplate t;
    const uint16_t version = r.Word(), signature = r.Word();
    if (version != 1 || signature != 0xFFFF)
        throw Exception("Form template " + std::to_string(TemplateId) + " is no DIALOGEX");
    r.DWord();  // help identifier
    t.ExStyle = r.DWord();
    t.Style = r.DWord();
    const uint16_t count = r.Word();
    t.X = r.Short();
    t.Y = r.Short();
    t.Width = r.Short();
    t.Height = r.Short();
    uint16_t ordinal;
    r.StringOrOrdinal(ordinal);  // menu
    t.ClassName = r.StringOrOrdinal(ordinal);
    t.Title = r.String();
    if (t.Style & DS_SETFONT) {
        const int points = r.Word();
        const int weight = r.Word();
        t.Font.Italic = r.Byte() != 0;
        t.Font.Charset = r.Byte();
        t.Font.Name = r.String();
        // Points at 96 pixels per inch: the forms are not scaled.
        t.Font.Height = -MulDiv(points, 96, 72);
        t.Font.Bold = weight >= FW_SEMIBOLD;
    }
    for (uint16_t i = 0; i < count; ++i) {
        r.AlignDWord();
        TTemplateItem item;
        r.DWord();  // help identifier
        item.ExStyle = r.DWord();
        item.Style = r.DWord();
        item.X = r.Short();
        item.Y = r.Short();
        item.Width = r.Short();
        item.Height = r.Short();
        item.Id = static_cast<int>(r.DWord());
        item.ClassName = r.StringOrOrdinal(ordinal);
        if (ordinal) item.ClassName = PredefinedClass(ordinal);
        item.Title = r.StringOrOrdinal(ordinal);
        r.Skip(r.Word());  // creation data
        t.Items.push_back(std::move(item));
    }
    return t;
}

bool LoadRichText(HWND Edit, const std::string& Path) {
    std::string bytes;
    if (!ReadWholeFile1251(Path, FILE_SHARE_READ, 1ULL << 30, bytes)) return false;
    // Plain text is the system's own code page 1251, whatever the user's is.
    const bool rtf = bytes.compare(0, 5, "{\\rtf") == 0;
    std::wstring text;
    if (!rtf) text = Cp1251ToWide(bytes);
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
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = Owner;
    ti.uId = reinterpret_cast<UINT_PTR>(Control);
    ti.lpszText = text.data();
    SendMessageW(Tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

bool SaveRichText(HWND Edit, const std::string& Path) {
    TFileHandle f(CreateFile1251(Path, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    if (!f.Valid()) return false;
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(f.Get()), 0, WriteStream};
    SendMessageW(Edit, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
    // Closed here, so that a close that fails counts as a failed save.
    const bool closed = CloseHandle(f.Release());
    if (es.dwError != 0 || !closed) return false;
    SendMessageW(Edit, EM_SETMODIFY, FALSE, 0);
    return true;
}

// ---------------------------------------------------------------- TTimer

TTimer::TTimer(TForm& Owner, UINT_PTR Id, UINT Interval) : FOwner(Owner), FId(Id), FInterval(Interval) {
    FOwner.FTimers.push_back(this);
}

TTimer::~TTimer() {
    if (FOwner.FHandle) KillTimer(FOwner.FHandle, FId);
    std::erase(FOwner.FTimers, this);
}

void TTimer::SetEnabled(bool Value) {
    FEnabled = Value;
    Update();
}

void TTimer::SetInterval(UINT Value) {
    FInterval = Value;
    Update();
}

void TTimer::Update() {
    if (!FOwner.FHandle) return;
    if (FEnabled && FInterval > 0) {
        if (!SetTimer(FOwner.FHandle, FId, FInterval, nullptr)) throw Exception("Not enough timers available");
    } else {
        KillTimer(FOwner.FHandle, FId);
    }
}

// ---------------------------------------------------------------- TPageControl

void TPageControl::Create(TForm& Form, int TabId, std::initializer_list<int> PageTemplates) {
    FForm = &Form;
    FTab = Form.Item(TabId);
    if (!FTab) throw Exception("The form has no page control " + std::to_string(TabId));
    for (int id : PageTemplates) {
        TFormTemplate tpl;
        HWND page = Form.CreatePage(id, tpl);
        int defaultButton = 0;
        for (const TTemplateItem& item : tpl.Items)
            if (SameClass(item.ClassName, L"Button") && (item.Style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                defaultButton = item.Id;
        FPages.push_back({page, tpl.Title, true, defaultButton});
    }
    Form.FPageControls.push_back(this);
    FActive = FPages.empty() ? -1 : 0;
    RebuildTabs();
}

HWND TPageControl::Page(int Index) const { return FPages.at(CheckedIndex(Index, FPages.size())).Wnd; }

std::string TPageControl::PageCaption(int Index) const {
    return WideToCp1251(FPages.at(CheckedIndex(Index, FPages.size())).Caption);
}

bool TPageControl::TabVisible(int Index) const { return FPages.at(CheckedIndex(Index, FPages.size())).TabVisible; }

void TPageControl::SetTabVisible(int Index, bool Visible) {
    TPage& p = FPages.at(CheckedIndex(Index, FPages.size()));
    if (p.TabVisible == Visible) return;
    p.TabVisible = Visible;
    if (!Visible && FActive == Index) {
        FActive = -1;
        for (int i = 0; i < PageCount(); ++i)
            if (FPages[i].TabVisible) {
                FActive = i;
                break;
            }
    }
    RebuildTabs();
}

void TPageControl::SetActivePageIndex(int Index) {
    if (!FPages.at(CheckedIndex(Index, FPages.size())).TabVisible) return;
    FActive = Index;
    ShowActive();
}

void TPageControl::Change() {
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    const int sel = TabCtrl_GetCurSel(FTab);
    if (sel >= 0 && SendMessageW(FTab, TCM_GETITEMW, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&item)))
        FActive = static_cast<int>(item.lParam);
    ShowActive();
}

int TPageControl::DefaultButton() const {
    return FActive >= 0 && FActive < PageCount() ? FPages[static_cast<std::size_t>(FActive)].DefaultButton : 0;
}

void TPageControl::RebuildTabs() {
    TabCtrl_DeleteAllItems(FTab);
    int n = 0;
    for (int i = 0; i < PageCount(); ++i) {
        if (!FPages[i].TabVisible) continue;
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = FPages[i].Caption.data();
        item.lParam = i;
        SendMessageW(FTab, TCM_INSERTITEMW, static_cast<WPARAM>(n++), reinterpret_cast<LPARAM>(&item));
    }
    // Every page covers the display area of the tab control.
    RECT r;
    GetWindowRect(FTab, &r);
    MapWindowPoints(nullptr, FForm->Handle(), reinterpret_cast<POINT*>(&r), 2);
    TabCtrl_AdjustRect(FTab, FALSE, &r);
    for (const TPage& p : FPages)
        SetWindowPos(p.Wnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
    ShowActive();
}

void TPageControl::ShowActive() {
    int tab = -1, n = 0;
    for (int i = 0; i < PageCount(); ++i) {
        if (FPages[i].TabVisible && i == FActive) tab = n;
        if (FPages[i].TabVisible) ++n;
    }
    if (tab >= 0) TabCtrl_SetCurSel(FTab, tab);
    for (int i = 0; i < PageCount(); ++i) ShowWindow(FPages[i].Wnd, i == FActive ? SW_SHOW : SW_HIDE);
}

// ---------------------------------------------------------------- TForm

TForm::TForm(int TemplateId) : FTemplateId(TemplateId) {}

TForm::~TForm() {
    std::erase(Application.FForms, FHandle);
    // The derived form and its page controls are gone already: the windows'
    // last messages get the default handling.
    for (HWND page : FPages) SetWindowLongPtrW(page, DWLP_USER, 0);
    if (FHandle) SetWindowLongPtrW(FHandle, DWLP_USER, 0);
    if (FHandle) DestroyWindow(FHandle);
    FHandle = nullptr;
}

void TForm::Create(HWND Owner) {
    FTemplate = LoadFormTemplate(FTemplateId);
    if (!FTemplate.ClassName.empty()) RegisterFormClass(FTemplate.ClassName);
    TDialogInit init{this, &FTemplate};
    HWND h = CreateDialogParamW(Instance(), MAKEINTRESOURCEW(FTemplateId), Owner, DialogProc,
                                reinterpret_cast<LPARAM>(&init));
    if (!h) throw Exception("Form " + std::to_string(FTemplateId) + " cannot be created");
    FHandle = h;
    Application.FForms.push_back(h);
    // The template gives the client area and the place on the screen.
    RECT r{0, 0, FTemplate.Width, FTemplate.Height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(h, GWL_EXSTYLE)));
    SetWindowPos(h, nullptr, FTemplate.X, FTemplate.Y, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::RemoveFrame() {
    LONG_PTR style = GetWindowLongPtrW(FHandle, GWL_STYLE);
    style &= ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU);
    SetWindowLongPtrW(FHandle, GWL_STYLE, style);
    LONG_PTR ex = GetWindowLongPtrW(FHandle, GWL_EXSTYLE);
    SetWindowLongPtrW(FHandle, GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE));
    SetWindowPos(FHandle, nullptr, 0, 0, FTemplate.Width, FTemplate.Height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

HWND TForm::CreatePage(int TemplateId, TFormTemplate& Tpl) {
    Tpl = LoadFormTemplate(TemplateId);
    TDialogInit init{this, &Tpl};
    HWND page = CreateDialogParamW(Instance(), MAKEINTRESOURCEW(TemplateId), FHandle, DialogProc,
                                   reinterpret_cast<LPARAM>(&init));
    if (!page) throw Exception("Page " + std::to_string(TemplateId) + " cannot be created");
    // The caption names the tab; the page itself has no frame.
    LONG_PTR style = GetWindowLongPtrW(page, GWL_STYLE);
    style &= ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_POPUP);
    SetWindowLongPtrW(page, GWL_STYLE, style | WS_CHILD);
    SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    FPages.push_back(page);
    return page;
}

void TForm::Layout(HWND Dlg, const TFormTemplate& Tpl) {
    std::vector<HWND> controls;
    for (HWND c = GetWindow(Dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) controls.push_back(c);
    if (controls.size() != Tpl.Items.size()) throw Exception("A form's controls differ from its template");
    FFonts.emplace_back(MakeFont(Tpl.Font));
    HFONT font = FFonts.back().Get();
    SendMessageW(Dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    std::vector<std::pair<long long, HWND>> containers;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const TTemplateItem& item = Tpl.Items[i];
        HWND c = controls[i];
        if (GetDlgCtrlID(c) != item.Id) throw Exception("A form's controls differ from its template");
        SetWindowLongPtrW(c, GWL_STYLE, GetWindowLongPtrW(c, GWL_STYLE) | WS_CLIPSIBLINGS);
        SetWindowPos(c, nullptr, item.X, item.Y, item.Width, item.Height, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (IsContainer(item)) containers.push_back({1LL * item.Width * item.Height, c});
    }
    std::stable_sort(containers.begin(), containers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [area, c] : containers)
        SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::Show() {
    if (FHandle) ShowWindow(FHandle, SW_SHOW);
}

void TForm::Hide() {
    if (FHandle) ShowWindow(FHandle, SW_HIDE);
}

bool TForm::Visible() const { return FHandle && IsWindowVisible(FHandle); }

bool TForm::Enabled() const { return FHandle && IsWindowEnabled(FHandle); }

void TForm::SetEnabled(bool Value) {
    if (FHandle) EnableWindow(FHandle, Value);
}

void TForm::Close() {
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    if (Application.MainForm == this)
        Application.Terminate();
    else if (action == caMinimize)
        ShowWindow(FHandle, SW_MINIMIZE);
    else
        Hide();
}

void TForm::DoClose(TCloseAction&) {}

bool TForm::DoHelp(WORD, LONG_PTR, bool&) { return false; }

void TForm::RunGuarded(const std::function<void()>& Handler) {
    try {
        Handler();
    } catch (const std::exception& e) {
        Application.ShowException(e);
    }
}

std::string TForm::Caption() const {
    if (!FHandle) return {};
    return WindowText1251(FHandle);
}

void TForm::SetCaption(const std::string& Text) {
    if (FHandle) SetWindowTextW(FHandle, Cp1251ToWide(Text).c_str());
}

int TForm::Left() const {
    RECT r{};
    GetWindowRect(FHandle, &r);
    return r.left;
}

int TForm::Top() const {
    RECT r{};
    GetWindowRect(FHandle, &r);
    return r.top;
}

int TForm::Width() const {
    RECT r{};
    GetWindowRect(FHandle, &r);
    return r.right - r.left;
}

int TForm::Height() const {
    RECT r{};
    GetWindowRect(FHandle, &r);
    return r.bottom - r.top;
}

void TForm::SetLeft(int Value) {
    SetWindowPos(FHandle, nullptr, Value, Top(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetTop(int Value) {
    SetWindowPos(FHandle, nullptr, Left(), Value, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND TForm::Item(int Id) const {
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
        DrawTextW(dc.Get(), s.c_str(), static_cast<int>(s.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The last glyph may reach past its advance: a little room for it.
    SetWindowPos(c, nullptr, 0, 0, r.right + 2, r.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TForm::TStyle& TForm::StyleOf(HWND Control) { return FStyles[Control]; }

void TForm::SetItemFont(int Id, const TFontSpec& Font) {
    HWND c = Item(Id);
    if (!c) return;
    HFONT f = MakeFont(Font);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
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
    HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
    if (!b) throw Exception("Brush cannot be created");
    StyleOf(c).Brush.Reset(b);
    InvalidateRect(c, nullptr, TRUE);
}

void TForm::SetItemMask(int Id, const std::string& Mask) {
    HWND c = Item(Id);
    if (!c) return;
    auto mask = std::make_unique<TEditMask>(Cp1251ToWide(Mask), LocaleSeparator(LOCALE_SDATE, L'.'),
                                            LocaleSeparator(LOCALE_STIME, L':'));
    const std::wstring text = WindowTextW(c);
    if (!SetWindowSubclass(c, MaskProc, 1, reinterpret_cast<DWORD_PTR>(mask.get())))
        throw Exception("The masked edit cannot be set up");
    SendMessageW(c, EM_LIMITTEXT, mask->Size(), 0);
    FMasks.push_back(std::move(mask));
    SetWindowTextW(c, text.c_str());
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
    if (HWND c = Item(Id)) StyleOf(c).Cursor = LoadCursorW(nullptr, Cursor);
}

INT_PTR TForm::ControlColor(UINT Msg, HDC Dc, HWND Control) {
    auto it = FStyles.find(Control);
    if (it == FStyles.end() || (!it->second.HasFontColor && !it->second.Brush.Valid())) return FALSE;
    const TStyle& s = it->second;
    if (s.HasFontColor) SetTextColor(Dc, ColorToRGB(s.FontColor));
    if (s.Brush.Valid()) {
        LOGBRUSH lb{};
        GetObjectW(s.Brush.Get(), sizeof lb, &lb);
        SetBkColor(Dc, lb.lbColor);
        return reinterpret_cast<INT_PTR>(s.Brush.Get());
    }
    const int back = Msg == WM_CTLCOLOREDIT || Msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW : COLOR_BTNFACE;
    SetBkColor(Dc, GetSysColor(back));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(back));
}

void TForm::DispatchCommand(int Id, UINT Code, HWND Control) {
    // By index: a handler may add bindings.
    for (std::size_t i = 0; i < FCommands.size(); ++i)
        if (FCommands[i].Id == Id && FCommands[i].Code == Code) FCommands[i].Handler(Control);
}

INT_PTR CALLBACK TForm::DialogProc(HWND Dlg, UINT Msg, WPARAM WParam, LPARAM LParam) {
    TForm* form;
    if (Msg == WM_INITDIALOG) {
        const auto* init = reinterpret_cast<const TDialogInit*>(LParam);
        form = init->Form;
        SetWindowLongPtrW(Dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(form));
        try {
            form->Layout(Dlg, *init->Template);
        } catch (const std::exception& e) {
            Application.ShowException(e);
        }
        return FALSE;
    }
    form = reinterpret_cast<TForm*>(GetWindowLongPtrW(Dlg, DWLP_USER));
    if (!form) return FALSE;
    // Nothing may unwind through the platform's frames.
    try {
        return form->DialogMessage(Dlg, Msg, WParam, LParam);
    } catch (const std::exception& e) {
        Application.ShowException(e);
    } catch (...) {
        Application.ShowException(Exception("Unknown exception"));
    }
    return TRUE;
}

INT_PTR TForm::DialogMessage(HWND Dlg, UINT Msg, WPARAM WParam, LPARAM LParam) {
    switch (Msg) {
    case WM_COMMAND:
        if (LParam) {
            DispatchCommand(LOWORD(WParam), HIWORD(WParam), reinterpret_cast<HWND>(LParam));
        } else if (HIWORD(WParam) == BN_CLICKED) {
            // The dialog manager names a default button that lies on a page by
            // its number alone: it is the click of that button, when it can be
            // clicked.
            HWND c = Item(LOWORD(WParam));
            if (c && IsWindowEnabled(c) && IsWindowVisible(c)) DispatchCommand(LOWORD(WParam), BN_CLICKED, c);
        }
        return TRUE;
    case DM_GETDEFID: {
        // Enter presses the default button of the page that is shown; the
        // dialog manager looks only at the form's own controls.
        if (Dlg != FHandle) return FALSE;
        int id = 0;
        for (const TPageControl* pc : FPageControls)
            if (!id) id = pc->DefaultButton();
        if (!id) return FALSE;
        HWND c = Item(id);
        SetWindowLongPtrW(Dlg, DWLP_MSGRESULT, c && IsWindowEnabled(c) ? MAKELONG(id, DC_HASDEFID) : 0);
        return TRUE;
    }
    case WM_NOTIFY: {
        NMHDR& h = *reinterpret_cast<NMHDR*>(LParam);
        for (TPageControl* pc : FPageControls)
            if (h.hwndFrom == pc->Handle() && h.code == TCN_SELCHANGE) pc->Change();
        bool handled = false;
        LRESULT result = 0;
        for (std::size_t i = 0; i < FNotifies.size(); ++i)
            if (FNotifies[i].Id == static_cast<int>(h.idFrom) && FNotifies[i].Code == h.code) {
                result = FNotifies[i].Handler(h.hwndFrom, h);
                handled = true;
            }
        if (!handled) return FALSE;
        SetWindowLongPtrW(Dlg, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX: return ControlColor(Msg, reinterpret_cast<HDC>(WParam), reinterpret_cast<HWND>(LParam));
    case WM_SETCURSOR: {
        auto it = FStyles.find(reinterpret_cast<HWND>(WParam));
        if (it == FStyles.end() || !it->second.Cursor) return FALSE;
        SetCursor(it->second.Cursor);
        SetWindowLongPtrW(Dlg, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_TIMER:
        for (TTimer* t : FTimers)
            if (t->Id() == WParam && t->Enabled() && t->OnTimer) {
                t->OnTimer(t);
                return TRUE;
            }
        return FALSE;
    case WM_CLOSE:
        if (Dlg == FHandle) Close();
        return TRUE;
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(LParam);
        bool callHelp = true;
        DoHelp(HELP_CONTEXT, static_cast<LONG_PTR>(info->dwContextId), callHelp);
        return TRUE;
    }
    default: return FALSE;
    }
}

// ---------------------------------------------------------------- TApplication

void TApplication::Initialize() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    // The class "RichEdit20W" lives there.
    LoadLibraryW(L"riched20.dll");
}

void TApplication::Run() {
    if (ShowMainForm && MainForm) MainForm->Show();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (root && std::find(FForms.begin(), FForms.end(), root) != FForms.end() && IsDialogMessageW(root, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    FTerminated = true;
}

void TApplication::Terminate() {
    FTerminated = true;
    PostQuitMessage(0);
}

void TApplication::ShowException(const std::exception& E) {
    std::string text = E.what();
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    MessageBox1251(MainForm ? MainForm->Handle() : nullptr, text, Title, MB_OK | MB_ICONSTOP);
}

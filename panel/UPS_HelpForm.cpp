#include "panel/UPS_HelpForm.h"

#include <algorithm>
#include <map>

#include "base/Handles.h"
#include "base/Paths.h"
#include "base/Shell.h"
#include "base/Text.h"
#include "panel/UPS_HelpText.h"
#include "resources/RavekForms.h"

namespace {

constexpr int ToolBarHeight = 33, AddressWidth = 341;
// How long the control's first page may take to bring a document before the
// window gives up on the control.  A page engine that is missing says so at
// once; a working one has its document in well under a second.
constexpr DWORD BrowserProbeTimeout = 10000;

void OpenWithShell(HWND Owner, const std::string& Address) { ShellExecute1251(Owner, Address, "", SW_SHOWNORMAL); }

// Forms closed by the user are freed once their close has run to its end.
std::map<UINT_PTR, THelpForm*>& PendingFrees() {
    static std::map<UINT_PTR, THelpForm*> forms;
    return forms;
}

void CALLBACK FreeClosedForm(HWND, UINT, UINT_PTR Id, DWORD) {
    KillTimer(nullptr, Id);
    auto& pending = PendingFrees();
    auto it = pending.find(Id);
    if (it == pending.end()) return;
    THelpForm* form = it->second;
    pending.erase(it);
    // A form that closed itself: the pending list held the only pointer to it,
    // and its destructor looks the list through, so the list cannot own it.
    delete form;
}

// Help pages are read whole; a file of that size is no help page.
bool ReadWholeFile(const std::string& Path, std::string& Bytes) {
    return ReadWholeFile1251(Path, FILE_SHARE_READ | FILE_SHARE_WRITE, 64ULL << 20, Bytes);
}

// The page's own code page: UTF-8 when it says so, else 1251.
std::wstring PageToWide(const std::string& Html, std::string_view Text) {
    std::string head = Html.substr(0, 2048);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (head.find("charset=utf-8") == std::string::npos && head.find("charset=\"utf-8\"") == std::string::npos)
        return Cp1251ToWide(Text);
    const int n = MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), w.data(), n);
    return w;
}

}  // namespace

THelpOpenExternal HelpOpenExternal = &OpenWithShell;

THelpForm::THelpForm(THelpForm** Slot) : TModalForm(IDD_HelpForm), FSlot(Slot) {
    Create(nullptr);
    HookMessages();
    PlaceAsNewWindow();
    SendToBack(IDC_HelpPanel2);
    SendToBack(IDC_HelpPanel1);
    // A page, not a greyed field, though the user cannot change it.
    SetItemColor(IDC_wbBrowser, clWindow);
    AddHint(IDC_sbBack, "Назад");
    AddHint(IDC_sbForward, "Вперед");
    AddHint(IDC_sbTop, "К оглавлению");
    AddHint(IDC_sbHome, "Домашняя страничка автора программы");
    AddHint(IDC_sbStop, "Стоп");
    OnCommand(IDC_sbBack, BN_CLICKED, &THelpForm::sbBackClick);
    OnCommand(IDC_sbForward, BN_CLICKED, &THelpForm::sbForwardClick);
    OnCommand(IDC_sbTop, BN_CLICKED, &THelpForm::sbTopClick);
    OnCommand(IDC_sbHome, BN_CLICKED, &THelpForm::sbHomeClick);
    OnCommand(IDC_sbStop, BN_CLICKED, &THelpForm::sbStopClick);
    OnCommand(IDC_SpeedButton6, BN_CLICKED, &THelpForm::Button1Click);
    // Long help pages: the edit's default limit is some 32 000 characters.
    SendItem(IDC_wbBrowser, EM_LIMITTEXT, 0x7FFFFFFE);
    MakeBrowser();
    RunGuarded([this] { FormCreate(this); });
}

THelpForm::~THelpForm() {
    RunGuarded([this] { FormDestroy(this); });
    for (auto it = PendingFrees().begin(); it != PendingFrees().end();) {
        if (it->second == this) {
            KillTimer(nullptr, it->first);
            it = PendingFrees().erase(it);
        } else {
            ++it;
        }
    }
}

void THelpForm::FormCreate(TObject*) {}

void THelpForm::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

void THelpForm::FormDestroy(TObject*) {
    if (FSlot && *FSlot == this) *FSlot = nullptr;
}

void THelpForm::DoClose(TCloseAction& Action) {
    FormClose(this, Action);
    if (Action != caFree) return;
    // Freed from the message loop, after the close has run to its end; the
    // form is hidden meanwhile.
    Action = caHide;
    const UINT_PTR id = SetTimer(nullptr, 0, 0, &FreeClosedForm);
    if (id) PendingFrees()[id] = this;
    if (FSlot && *FSlot == this) *FSlot = nullptr;
}

void THelpForm::PlaceAsNewWindow() {
    // Where and how big Windows makes any new window: ask it with one that
    // lives only for the question.
    HWND probe = CreateWindowExW(0, L"Static", L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!probe) return;  // the designed size, where the template puts it
    RECT r{};
    GetWindowRect(probe, &r);
    DestroyWindow(probe);
    SetWindowPos(Handle(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void THelpForm::MakeBrowser() {
    HWND view = Item(IDC_wbBrowser);
    RECT r{};
    GetWindowRect(view, &r);
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&r), 2);
    try {
        FBrowser = std::make_unique<THelpBrowser>(Handle(), r,
                                                  [this](const std::wstring& URL) { wbBrowserBeforeNavigate2(URL); });
        FBrowserState = bsUntried;
        // Tab order: where the text view is.
        SetWindowPos(FBrowser->Handle(), view, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } catch (const std::exception&) {
        FBrowserState = bsNoControl;
    }
}

void THelpForm::OpenPage(const std::string& File, const std::string& Anchor) { Navigate(HelpAddress(File, Anchor)); }

void THelpForm::Navigate(const std::string& Address) {
    if (FBrowser) BrowserNavigate(Cp1251ToWide(Address));
    if (!FBrowser) TextNavigate(Address);
}

void THelpForm::BrowserNavigate(const std::wstring& Address) {
    if (FBrowserState != bsUntried || FProbing) {
        FBrowser->Navigate(Address);
        return;
    }
    // The first page decides.  Only the control's own messages run meanwhile;
    // a request that comes in then just navigates.
    FProbing = true;
    const bool shown = FBrowser->Navigate(Address) && FBrowser->WaitForDocument(BrowserProbeTimeout);
    FProbing = false;
    if (shown) {
        FBrowserState = bsShown;
        ShowWindow(FBrowser->Handle(), SW_SHOW);
        ShowWindow(Item(IDC_wbBrowser), SW_HIDE);
    } else {
        FBrowserState = bsNoPage;
        FBrowser.reset();
    }
}

void THelpForm::TextNavigate(const std::string& Address) {
    std::string path, anchor;
    if (!AddressToFile(Address, path, anchor) && !IsWebAddress(Address)) {
        // A typed address of another scheme ("shell:", "ms-...:") could start
        // any program through the shell.
        MessageBeep(MB_OK);
        return;
    }
    wbBrowserBeforeNavigate2(Cp1251ToWide(Address));
    if (!FHistory.empty()) FHistory.resize(FIndex + 1);
    FHistory.push_back(Address);
    FIndex = FHistory.size() - 1;
    Load(Address);
}

bool THelpForm::GoBack() {
    if (FBrowser) return FBrowser->GoBack();
    if (FHistory.empty() || FIndex == 0) return false;
    --FIndex;
    wbBrowserBeforeNavigate2(Cp1251ToWide(FHistory[FIndex]));
    Load(FHistory[FIndex]);
    return true;
}

bool THelpForm::GoForward() {
    if (FBrowser) return FBrowser->GoForward();
    if (FIndex + 1 >= FHistory.size()) return false;
    ++FIndex;
    wbBrowserBeforeNavigate2(Cp1251ToWide(FHistory[FIndex]));
    Load(FHistory[FIndex]);
    return true;
}

std::string THelpForm::LocationURL() const { return FBrowser ? WidePathToCp1251(FBrowser->LocationURL()) : FLocation; }

void THelpForm::Load(const std::string& Address) {
    FLocation = Address;
    FAnchors.clear();
    std::string path, anchor;
    if (!AddressToFile(Address, path, anchor)) {
        // Pages on the net and mail: the user's own programs show them.
        SetItemText(IDC_wbBrowser, Address);
        HelpOpenExternal(Handle(), Address);
        return;
    }
    std::string html;
    if (!ReadWholeFile(path, html)) {
        SetItemText(IDC_wbBrowser, "Страница не найдена: " + path);
        return;
    }
    std::map<std::string, std::size_t> anchors;
    const std::string text = HtmlToText(html, anchors);
    const std::wstring wide = PageToWide(html, text);
    // Anchors as offsets of the wide text the view holds.
    for (const auto& [name, offset] : anchors)
        FAnchors[name] = PageToWide(html, std::string_view(text).substr(0, offset)).size();
    HWND view = Item(IDC_wbBrowser);
    SetWindowTextW(view, wide.c_str());
    const int first = static_cast<int>(SendMessageW(view, EM_GETFIRSTVISIBLELINE, 0, 0));
    const int line = anchor.empty() ? 0 : LineOfAnchor(anchor);
    SendMessageW(view, EM_LINESCROLL, 0, std::max(line, 0) - first);
}

std::string THelpForm::PageText() const { return ItemText(IDC_wbBrowser); }

int THelpForm::FirstVisibleLine() const { return static_cast<int>(SendItem(IDC_wbBrowser, EM_GETFIRSTVISIBLELINE)); }

int THelpForm::LineOfAnchor(const std::string& Anchor) const {
    auto it = FAnchors.find(Anchor);
    if (it == FAnchors.end()) return -1;
    return static_cast<int>(SendItem(IDC_wbBrowser, EM_LINEFROMCHAR, it->second));
}

void THelpForm::sbBackClick(HWND) {
    if (!GoBack()) MessageBeep(MB_OK);
}

void THelpForm::sbForwardClick(HWND) {
    if (!GoForward()) MessageBeep(MB_OK);
}

void THelpForm::sbTopClick(HWND) {
    if (FBrowser) {
        const std::wstring url = FBrowser->LocationURL();
        const std::size_t hash = url.find(L'#');
        if (hash != std::wstring::npos) BrowserNavigate(url.substr(0, hash));
        return;
    }
    std::string document;
    if (StripAnchor(FLocation, document)) Navigate(document);
}

void THelpForm::sbHomeClick(HWND) {}

void THelpForm::sbStopClick(HWND) {
    // The text view loads its pages at once: there is never a load to stop.
    if (FBrowser) FBrowser->Stop();
}

void THelpForm::Button1Click(HWND) {
    // The control takes the line as typed, also characters code page 1251
    // has not got; the text view takes no look-alike letter for them.
    const std::wstring typed = WindowTextW(Item(IDC_edURL));
    if (FBrowser) BrowserNavigate(typed);
    if (!FBrowser) TextNavigate(WidePathToCp1251(typed));
}

void THelpForm::wbBrowserBeforeNavigate2(const std::wstring& URL) {
    if (HWND edit = Item(IDC_edURL)) SetWindowTextW(edit, URL.c_str());
}

bool THelpForm::WindowMessage(UINT Msg, WPARAM, LPARAM LParam, LRESULT&) {
    if (Msg == WM_SIZE) Arrange(LOWORD(LParam), HIWORD(LParam));
    return false;
}

void THelpForm::Arrange(int ClientWidth, int ClientHeight) {
    // The address line keeps to the right end of the tool bar, the page
    // fills the rest.
    const int dx = ClientWidth - Template().Width;
    for (const TTemplateItem& item : Template().Items) {
        HWND c = Item(item.Id);
        if (!c) continue;
        if (item.Id == IDC_HelpPanel1)
            SetWindowPos(c, nullptr, 0, 0, ClientWidth, ToolBarHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        else if (item.Id == IDC_wbBrowser)
            SetWindowPos(c, nullptr, 0, ToolBarHeight, ClientWidth, std::max(0, ClientHeight - ToolBarHeight),
                         SWP_NOZORDER | SWP_NOACTIVATE);
        else if (item.X >= Template().Width - AddressWidth)
            SetWindowPos(c, nullptr, item.X + dx, item.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (FBrowser) FBrowser->SetBounds(RECT{0, ToolBarHeight, ClientWidth, std::max(ToolBarHeight, ClientHeight)});
}

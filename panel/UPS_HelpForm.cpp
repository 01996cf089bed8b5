#include "UPS_HelpForm.h"

#include <shellapi.h>

#include <algorithm>
#include <map>

#include "RavekForms.h"
#include "Text.h"
#include "UPS_HelpText.h"

namespace {

constexpr int ToolBarHeight = 33, AddressWidth = 341;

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
    delete form;
}

bool ReadWholeFile(const std::string& Path, std::string& Bytes) {
    HANDLE f = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(f, &size) && size.QuadPart < (64LL << 20);
    if (ok) {
        Bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD n = 0;
        ok = Bytes.empty() ||
             (ReadFile(f, Bytes.data(), static_cast<DWORD>(Bytes.size()), &n, nullptr) && n == Bytes.size());
    }
    CloseHandle(f);
    return ok;
}

// The page's own code page: UTF-8 when it says so, else 1251.
std::wstring PageToWide(const std::string& Html, std::string_view Text) {
    std::string head = Html.substr(0, 2048);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (head.find("charset=utf-8") == std::string::npos && head.find("charset=\"utf-8\"") == std::string::npos)
        return Cp1251ToWide(Text);
    const int n = MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), w.data(), n);
    return w;
}

}  // namespace

THelpForm::THelpForm(THelpForm** Slot) : TModalForm(IDD_HelpForm), FSlot(Slot) {
    Create(nullptr);
    HookMessages();
    CenterOnScreen();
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

void THelpForm::OpenPage(const std::string& File, const std::string& Anchor) {
    Navigate(HelpAddress(File, Anchor));
}

void THelpForm::Navigate(const std::string& Address) {
    wbBrowserBeforeNavigate2(Address);
    if (!FHistory.empty()) FHistory.resize(FIndex + 1);
    FHistory.push_back(Address);
    FIndex = FHistory.size() - 1;
    Load(Address);
}

bool THelpForm::GoBack() {
    if (FHistory.empty() || FIndex == 0) return false;
    --FIndex;
    wbBrowserBeforeNavigate2(FHistory[FIndex]);
    Load(FHistory[FIndex]);
    return true;
}

bool THelpForm::GoForward() {
    if (FIndex + 1 >= FHistory.size()) return false;
    ++FIndex;
    wbBrowserBeforeNavigate2(FHistory[FIndex]);
    Load(FHistory[FIndex]);
    return true;
}

void THelpForm::Load(const std::string& Address) {
    FLocation = Address;
    FAnchors.clear();
    std::string path, anchor;
    if (!AddressToFile(Address, path, anchor)) {
        // Pages on the net: the user's own browser shows them.
        SetItemText(IDC_wbBrowser, Address);
        ShellExecuteA(Handle(), "open", Address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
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
    std::string document;
    if (StripAnchor(FLocation, document)) Navigate(document);
}

void THelpForm::sbHomeClick(HWND) {}

// Pages load at once: there is never a load to stop.
void THelpForm::sbStopClick(HWND) {}

void THelpForm::Button1Click(HWND) { Navigate(ItemText(IDC_edURL)); }

void THelpForm::wbBrowserBeforeNavigate2(const std::string& URL) { SetItemText(IDC_edURL, URL); }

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
}

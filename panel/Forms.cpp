// The form window: made from its template, shown, moved and closed; and its
// timers.
#include "panel/Forms.h"

#include "base/Text.h"
#include "panel/FormsInternal.h"

namespace {

void RegisterFormClass(const std::wstring& Name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A class already registered by an earlier form is kept as it is.
    if (GetClassInfoExW(Instance(), Name.c_str(), &wc)) return;
    wc.style = CS_DBLCLKS;
    // A template's CLASS window must run the dialog procedure: DefDlgProcW and DLGWINDOWEXTRA make
    // the class usable by CreateDialogParamW.
    wc.lpfnWndProc = DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = Instance();
    wc.hIcon = LoadIconW(Instance(), L"MAINICON");
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = Name.c_str();
    if (!RegisterClassExW(&wc)) throw Exception("Form class cannot be registered");
}

}  // namespace

// ---------------------------------------------------------------- TTimer

TTimer::TTimer(TForm& Owner, UINT_PTR Id, UINT Interval) : FOwner(Owner), FId(Id), FInterval(Interval) {
    // The timer enters its form's list. Its destructor uses FOwner, so a timer must go before its
    // form does.
    FOwner.FTimers.push_back(this);
}

TTimer::~TTimer() {
    // Without a window no timer can exist, so only the list entry is removed.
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
    // Before the form has a window, only the new state is kept. An interval of 0 stops the timer
    // just as disabling it does, and SetTimer with the same identifier replaces the running one.
    if (!FOwner.FHandle) return;
    if (FEnabled && FInterval > 0) {
        if (!SetTimer(FOwner.FHandle, FId, FInterval, nullptr)) throw Exception("Not enough timers available");
    } else {
        KillTimer(FOwner.FHandle, FId);
    }
}

// ---------------------------------------------------------------- TForm

TForm::TForm(int TemplateId) : FTemplateId(TemplateId) {}

TForm::~TForm() {
    // The window leaves the application's list first, before it is destroyed.
    std::erase(Application.FForms, FHandle);
    // The derived form and its page controls are gone already: the windows'
    // last messages get the default handling.
    for (HWND page : FPages) SetWindowLongPtrW(page, DWLP_USER, 0);
    if (FHandle) SetWindowLongPtrW(FHandle, DWLP_USER, 0);
    if (FHandle) DestroyWindow(FHandle);
    FHandle = nullptr;
}

void TForm::Create(HWND Owner) {
    // The template is read first so that its class is registered before CreateDialogParamW needs
    // it.
    FTemplate = LoadFormTemplate(FTemplateId);
    if (!FTemplate.ClassName.empty()) RegisterFormClass(FTemplate.ClassName);
    // init lives on the stack. It is valid only while CreateDialogParamW runs, which is when
    // WM_INITDIALOG arrives.
    TDialogInit init{this, &FTemplate};
    HWND h = CreateDialogParamW(Instance(), MAKEINTRESOURCEW(FTemplateId), Owner, DialogProc,
                                reinterpret_cast<LPARAM>(&init));
    if (!h) throw Exception("Form " + std::to_string(FTemplateId) + " cannot be created");
    FHandle = h;
    Application.FForms.push_back(h);
    // The template gives the client area and the place on the screen.
    RECT r{0, 0, FTemplate.Width, FTemplate.Height};
    // A template of 400 x 300 becomes a client area of exactly 400 x 300 pixels, not dialog units.
    // The window grows by its frame and caption.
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
    // SWP_FRAMECHANGED applies the new styles. With no frame left, the window's size is the
    // template's client size.
    SetWindowPos(FHandle, nullptr, 0, 0, FTemplate.Width, FTemplate.Height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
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
    // caNone keeps the form open. The main form ends the application whatever the action; any
    // other form is minimised for caMinimize and hidden otherwise, caFree included.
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
    // Only exceptions derived from std::exception are shown; any other kind goes on to the caller.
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
    // These are screen coordinates of the whole window, frame included.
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
    // The current top is read back, and SWP_NOSIZE makes the 0, 0 size ignored.
    SetWindowPos(FHandle, nullptr, Value, Top(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetTop(int Value) {
    SetWindowPos(FHandle, nullptr, Left(), Value, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

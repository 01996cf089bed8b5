#include "panel/UPS_Modal.h"

#include "base/Text.h"

TFormMessageBox FormMessageBox = &MessageBox1251;

TModalForm::~TModalForm() {
    if (FHooked && Handle()) RemoveWindowSubclass(Handle(), &TModalForm::SubclassProc, 1);
    if (FHints) DestroyWindow(FHints);
}

void TModalForm::SetModalResult(int Value) {
    FModalResult = Value;
    if (Value != mrNone && FModal) Hide();
}

int TModalForm::ShowModal(HWND Owner) {
    FModalResult = mrNone;
    RunGuarded([this] { DoShow(); });
    if (FModalResult != mrNone) return FModalResult;
    const bool ownerWasEnabled = Owner && IsWindowEnabled(Owner);
    if (ownerWasEnabled) EnableWindow(Owner, FALSE);
    FModal = true;
    Show();
    SetForegroundWindow(Handle());
    MSG msg;
    bool quit = false;
    int exitCode = 0;
    while (Visible()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            quit = true;
            exitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (IsDialogMessageW(Handle(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    FModal = false;
    Hide();
    if (ownerWasEnabled) {
        EnableWindow(Owner, TRUE);
        SetActiveWindow(Owner);
    }
    // The application's end is for its own loop to see.
    if (quit) PostQuitMessage(exitCode);
    if (FModalResult == mrNone) FModalResult = mrCancel;
    return FModalResult;
}

void TModalForm::CenterOnScreen() {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(Handle(), nullptr, work.left + (work.right - work.left - Width()) / 2,
                 work.top + (work.bottom - work.top - Height()) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TModalForm::SendToBack(int Id) {
    if (HWND c = Item(Id)) SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TModalForm::AddHint(int Id, const std::string& Text) {
    HWND c = Item(Id);
    if (!c) return;
    if (!FHints) {
        FHints = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (!FHints) return;  // a form without hints still works
    }
    AddToolTip(FHints, Handle(), c, Text);
}

bool TModalForm::WindowMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void TModalForm::HookMessages() {
    if (!FHooked && SetWindowSubclass(Handle(), &TModalForm::SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this)))
        FHooked = true;
}

LRESULT CALLBACK TModalForm::SubclassProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR, DWORD_PTR Data) {
    auto* form = reinterpret_cast<TModalForm*>(Data);
    LRESULT result = 0;
    // Nothing may unwind through the platform's frames.
    try {
        if (form->WindowMessage(Msg, WParam, LParam, result)) return result;
    } catch (const std::exception& e) {
        Application.ShowException(e);
        return 0;
    }
    return DefSubclassProc(Wnd, Msg, WParam, LParam);
}

// The application object: the common controls, the message loop of the
// forms, and the box that shows what a handler raised.
#include "panel/Forms.h"

#include <algorithm>

#include "base/Text.h"

TApplication Application;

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

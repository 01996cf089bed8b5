// Ravek: the control panel.
#include <windows.h>

#include <memory>

#include "panel/Forms.h"
#include "panel/UPS_Main.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Application.Initialize();
    // The main window shows itself at the end of a start that succeeded.
    Application.ShowMainForm = false;
    std::unique_ptr<TMainForm> form;
    try {
        form = std::make_unique<TMainForm>();
    } catch (const std::exception& e) {
        Application.ShowException(e);
        return 1;
    }
    Application.MainForm = form.get();
    Application.Run();
    form.reset();
    Application.MainForm = nullptr;
    return 0;
}

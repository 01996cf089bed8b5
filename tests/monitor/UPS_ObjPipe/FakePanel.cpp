// PipeFakePanel.exe: stands in for the control panel where a test needs a
// program of its own.  It appends its command line to the file named by the
// environment variable PIPE_FAKE_PANEL_LOG.  With "/Hold" it then opens the
// pipe of its "/Suffix", waits for the monitor's first message, appends
// "served" and stays until it is killed: a panel that vanishes without
// closing its end.
#include <windows.h>

#include <string>

#include "shared/UPS_Sync.h"

namespace {

void Note(const std::string& line) {
    char path[MAX_PATH + 1] = {};
    if (!GetEnvironmentVariableA("PIPE_FAKE_PANEL_LOG", path, sizeof path)) return;
    HANDLE h =
        CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string cmd = GetCommandLineA();
    Note(cmd);
    if (cmd.find("/Hold") == std::string::npos) return 0;
    const std::size_t at = cmd.find("/Suffix:");
    if (at == std::string::npos) return 1;
    const std::string rest = cmd.substr(at + 8);
    const std::string suffix = rest.substr(0, rest.find(' '));
    TPipeEndpoint end;
    const DWORD start = GetTickCount();
    while (!PipeOpenClient(end, PipeName(suffix))) {
        if (GetTickCount() - start > 20000) return 2;
        Sleep(10);
    }
    bool waiting = false;
    uint32_t len = 0;
    while (MsgPeek(end, waiting, len) && !waiting) Sleep(5);
    if (waiting) Note("served");
    Sleep(INFINITE);
    return 0;
}

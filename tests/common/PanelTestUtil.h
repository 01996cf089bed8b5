// A monitor of our own for the control panel's tests: it serves the
// monitor's pipe under a suffix of its own, as Pulvik.exe would, sends
// notifications and reads requests; and the panel as a process, with its
// windows and message boxes found on the screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/MonTestUtil.h"
#include "tests/common/PipeTestUtil.h"

// UTF-16 for the texts the panel shows (written as code page 1251 here).
std::wstring W(const std::string& text1251);

// The panel links only to a pipe whose server runs the monitor program of
// the panel's folder.  So the pipe is made by MonitorStandIn.exe, copied as
// "Pulvik.exe" into a folder of this monitor's own, and handed over to this
// process, which serves it; a PanelProcess for the same suffix runs a copy of
// its program from that folder.  A panel in this process is pointed at the
// stand-in through its MonitorProgram seam (Program()).
class FakeMonitor {
public:
    // Creates the pipe of this suffix and waits for a panel; with a data
    // folder, creates it first, as the monitor does.
    FakeMonitor(const std::string& suffix, bool dataFolder = true);
    ~FakeMonitor();
    bool WaitConnected(DWORD ms = 60000);
    bool Send(uint8_t code, const Bytes& payload = {});
    // The next request of the panel, waiting up to `ms`.
    bool Next(Msg& out, DWORD ms = 10000);
    // Closes the server end: the panel's next peek fails.
    void Close();
    // The stand-in's folder, with its trailing backslash, and its program.
    const std::string& Folder() const { return folder_; }
    std::wstring Program() const;
    // The folder of the FakeMonitor that serves this suffix, or "".
    static std::string FolderFor(const std::string& suffix);

private:
    std::string suffix_, folder_;
    PROCESS_INFORMATION standIn_{};
    TPipeEndpoint end_;
};

// The panel (Ravek.exe or RavekProbe.exe) started with "/Suffix:" and a suffix:
// from the folder given, else from the folder of a FakeMonitor of that suffix
// (a copy, with the libraries beside this test program), else from the
// folder of this test program.
class PanelProcess {
public:
    PanelProcess(const std::string& exe, const std::string& suffix, const std::string& folder = "");
    ~PanelProcess();
    bool Started() const { return pi_.hProcess != nullptr; }
    // The folder the panel runs from, with its trailing backslash.
    const std::string& Folder() const { return folder_; }
    HANDLE Handle() const { return pi_.hProcess; }
    bool Ended(DWORD ms);
    DWORD ExitCode();
    // Top-level windows of the process with this class, visible ones only when asked.
    std::vector<HWND> Windows(const wchar_t* className, bool visibleOnly);
    // The main window once it is visible, or nullptr after `ms`.
    HWND MainWindow(DWORD ms = 60000);
    // A message box with this title, or nullptr after `ms`.
    HWND Box(const std::string& title1251, DWORD ms = 60000);

private:
    std::string folder_;
    PROCESS_INFORMATION pi_{};
};

// For a test program that runs the panel's forms in its own process, which
// take their data folder and pipe from "/Suffix": started without the switch,
// the program runs itself again with a suffix of its own, so that parallel
// tests never share them, waits for that run, removes its data folder and
// gives its exit code.
int RunAgainWithOwnSuffix(const char* tag);

// The main window's caption with this ending ("]", "]: Инициализация", ...).
std::wstring PanelCaption(const std::string& ending1251, const std::string& suffix);
// A message sent to a window, also of another process: its result, or 0 when
// no answer came within `ms` (`answered` tells which).  The platform takes a
// thread that has not looked at its queue for five seconds for hung, and on a
// busy machine a panel's thread can be busy that long: the call waits for it.
LRESULT SendWaiting(HWND wnd, UINT msg, WPARAM wp = 0, LPARAM lp = 0, bool* answered = nullptr, DWORD ms = 30000);
std::wstring TextOf(HWND wnd);   // WM_GETTEXT, also across processes
std::wstring BoxText(HWND box);  // the message of a message box
void PressOk(HWND box);
bool WaitText(HWND wnd, const std::wstring& text, DWORD ms = 30000);
// The page of the main window with this caption (a child dialog), or nullptr.
HWND PageOf(HWND main, const std::string& caption1251);
// A control's place relative to its parent.
RECT PlaceOf(HWND control);

// Programs the tests start and the windows they look for: the test program's
// folder, a program started from its command line, the real monitor program,
// the top-level windows of a process, and a wait with a deadline.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/SysUtils.h"

// The folder of this test program (the build's bin folder, or the simulated
// UPS's rig folder below it), with its trailing backslash.
inline std::string BinFolder() { return ProgramFolder(); }

// Polls `done` every few milliseconds until it holds or `ms` have passed.
inline bool WaitUntil(const std::function<bool()>& done, DWORD ms = 30000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        Sleep(5);
    }
    return true;
}

// Starts a command line with the given creation flags, and with `startup`
// (standard handles, say) when one is given; the handles it lists are
// inherited only when asked.  The caller closes both handles of the result,
// which is all zero when nothing started (GetLastError tells why).
inline PROCESS_INFORMATION StartCommand(std::string commandLine, DWORD flags = 0, const STARTUPINFOA* startup = nullptr,
                                        bool inheritHandles = false) {
    STARTUPINFOA si{};
    if (startup) si = *startup;
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, inheritHandles, flags, nullptr, nullptr, &si,
                        &pi))
        pi = PROCESS_INFORMATION{};
    return pi;
}

// A program of another folder (with its trailing backslash) started with the
// given arguments; its handles are kept.
inline PROCESS_INFORMATION StartProgramIn(const std::string& folder, const std::string& exe, const std::string& args) {
    return StartCommand("\"" + folder + exe + "\" " + args);
}
// The same from the test program's folder.
inline PROCESS_INFORMATION StartProgram(const std::string& exe, const std::string& args) {
    return StartProgramIn(BinFolder(), exe, args);
}

// The top-level windows of a process; only those of one window class (the
// name compared regardless of case) when className is given, and only the
// visible ones when asked.
inline std::vector<HWND> TopWindowsOf(DWORD processId, const wchar_t* className = nullptr, bool visibleOnly = false) {
    struct Ctx {
        DWORD pid;
        const wchar_t* cls;
        bool visible;
        std::vector<HWND> found;
    } ctx{processId, className, visibleOnly, {}};
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            if (pid != c->pid || (c->visible && !IsWindowVisible(h))) return TRUE;
            if (c->cls) {
                wchar_t cls[64] = {};
                GetClassNameW(h, cls, 64);
                if (_wcsicmp(cls, c->cls) != 0) return TRUE;
            }
            c->found.push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// The real monitor program (or a copy of it under another name) from the
// test program's folder, with its own suffix; ended at the latest when the
// object goes.
struct MonitorProcess {
    PROCESS_INFORMATION pi{};
    bool started = false;

    explicit MonitorProcess(const std::string& suffix, const std::string& exe = "Pulvik.exe") {
        pi = StartProgram(exe, "/Suffix:" + suffix);
        started = pi.hProcess != nullptr;
    }
    ~MonitorProcess() {
        if (!started) return;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    MonitorProcess(const MonitorProcess&) = delete;
    MonitorProcess& operator=(const MonitorProcess&) = delete;

    bool Ended(DWORD ms) { return WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0; }
    DWORD ExitCode() {
        DWORD c = 0;
        GetExitCodeProcess(pi.hProcess, &c);
        return c;
    }
    std::vector<HWND> Windows() { return TopWindowsOf(pi.dwProcessId); }
    // A message posted to each of the program's top-level windows.
    void Post(UINT message, WPARAM wParam = 0) {
        for (HWND h : Windows()) PostMessageA(h, message, wParam, 0);
    }
    // A close request from outside: WM_CLOSE to the program's windows.
    void Close() { Post(WM_CLOSE); }
};

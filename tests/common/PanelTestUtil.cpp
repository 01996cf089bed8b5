/*
 * Implements the fake monitor, the panel as a process, and window helpers. A FakeMonitor makes a
 * temporary rig folder and copies MonitorStandIn.exe into it as Pulvik.exe. It starts that copy,
 * reads from its output the server handle it duplicated into this process, and listens on that
 * end. A shared map from suffix to folder lets a PanelProcess of the same suffix copy its program
 * and the libraries there and start from it. Window helpers send with a timeout, so a busy panel
 * gives a marker text or zero instead of blocking the test.
 */
#include "tests/common/PanelTestUtil.h"

#include <commctrl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

std::wstring W(const std::string& text1251) {
    if (text1251.empty()) return {};
    // Code page 1251 is single-byte, so a buffer of the input's length is enough; the resize trims
    // it to the count written, which is 0 on failure.
    std::wstring r(text1251.size(), L'\0');
    r.resize(static_cast<std::size_t>(MultiByteToWideChar(1251, 0, text1251.data(), static_cast<int>(text1251.size()),
                                                          r.data(), static_cast<int>(r.size()))));
    return r;
}

// ---------------------------------------------------------------- FakeMonitor

namespace {

std::mutex gRigsMutex;
// Guarded by gRigsMutex; FakeMonitor's constructor adds an entry, its destructor erases it, and
// FolderFor reads it.
std::map<std::string, std::string> gRigs;  // suffix -> stand-in folder

// A fresh folder under the temporary folder, with its trailing backslash.
std::string NewRigFolder() {
    static std::atomic<int> n{0};
    char tmp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, tmp);
    const std::string folder =
        std::string(tmp) + "ravek_rig_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++n) + "\\";
    // Cleared first, so leftovers from an earlier process with the same id and counter do not end
    // up in the new rig.
    RemoveTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// Built into bin; the tests of the simulator's rig folder run one level below.
std::string StandInProgram() {
    for (const std::string& at : {BinFolder(), BinFolder() + "..\\"})
        if (FileThere(at + "MonitorStandIn.exe")) return at + "MonitorStandIn.exe";
    // Falls back to bin even when the file is absent there, so the copy in StartStandIn fails and
    // it returns nullptr.
    return BinFolder() + "MonitorStandIn.exe";
}

// The stand-in made the pipe; the server end it handed over, or nullptr.
HANDLE StartStandIn(const std::string& folder, const std::string& pipe, PROCESS_INFORMATION& pi) {
    if (!CopyFileA(StandInProgram().c_str(), (folder + "Pulvik.exe").c_str(), FALSE)) return nullptr;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return nullptr;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = writeEnd;
    pi = StartCommand("\"" + folder + "Pulvik.exe\" \"" + pipe + "\" " + std::to_string(GetCurrentProcessId()),
                      CREATE_NO_WINDOW, &si, true);
    const bool started = pi.hProcess != nullptr;
    CloseHandle(writeEnd);
    std::string line;
    char buf[64];
    DWORD n = 0;
    // Ends with the line, or when the stand-in ended without one.
    while (started && line.find('\n') == std::string::npos && ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n)
        line.append(buf, n);
    CloseHandle(readEnd);
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(line.c_str(), nullptr, 10)));
}

}  // namespace

FakeMonitor::FakeMonitor(const std::string& suffix, bool dataFolder) : suffix_(suffix), folder_(NewRigFolder()) {
    if (dataFolder) {
        // The parent folder (empty suffix) is made before the suffix's own, since CreateDirectoryA
        // makes only one level.
        CreateDirectoryA(DataFolderOf("").c_str(), nullptr);
        CreateDirectoryA(DataFolderOf(suffix).c_str(), nullptr);
    }
    if (HANDLE h = StartStandIn(folder_, PipeName(suffix), standIn_)) {
        end_.FHandle = h;
        end_.FOverlapped = OVERLAPPED{};
        end_.FOverlapped.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        PipeListen(end_);
    }
    std::lock_guard<std::mutex> lock(gRigsMutex);
    gRigs[suffix_] = folder_;
}

FakeMonitor::~FakeMonitor() {
    Close();
    {
        std::lock_guard<std::mutex> lock(gRigsMutex);
        gRigs.erase(suffix_);
    }
    if (standIn_.hProcess) {
        TerminateProcess(standIn_.hProcess, 0);
        WaitForSingleObject(standIn_.hProcess, 10000);
        CloseHandle(standIn_.hThread);
        CloseHandle(standIn_.hProcess);
    }
    RemoveTree(folder_);
}

std::wstring FakeMonitor::Program() const { return W(folder_ + "Pulvik.exe"); }

std::string FakeMonitor::FolderFor(const std::string& suffix) {
    std::lock_guard<std::mutex> lock(gRigsMutex);
    auto it = gRigs.find(suffix);
    return it == gRigs.end() ? std::string() : it->second;
}

bool FakeMonitor::WaitConnected(DWORD ms) {
    // False at once when no end was handed over; otherwise polls PipeConnected until it holds or
    // `ms` pass.
    return end_.IsOpen() && WaitUntil([&] { return PipeConnected(end_); }, ms);
}

bool FakeMonitor::Send(uint8_t code, const Bytes& payload) {
    auto msg = MsgCreate(code);
    MsgAppend(*msg, payload.data(), payload.size());
    return MsgSend(end_, std::move(msg));
}

bool FakeMonitor::Next(Msg& out, DWORD ms) {
    bool waiting = false;
    uint32_t len = 0;
    // Waits until a message is waiting, then sizes the payload to its length before reading, e.g.
    // a 6-byte request gives a 6-byte payload.
    if (!WaitUntil([&] { return MsgPeek(end_, waiting, len) && waiting; }, ms)) return false;
    out.payload.assign(len, 0);
    return MsgRead(end_, out.code, out.payload.data(), len);
}

void FakeMonitor::Close() { PipeClose(end_); }

// ---------------------------------------------------------------- PanelProcess

namespace {
// Under Wine without a window manager on the display, each window of a
// managed program that is hidden waits 2 s for the manager's answer; the
// panel hides its boxes and its wait window often.  Only Wine reads the key.
void LeaveUnmanaged(const std::string& exe) {
    HKEY key = nullptr;
    const std::string path = "Software\\Wine\\AppDefaults\\" + exe + "\\X11 Driver";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The size 2 counts the terminating zero of "N", since REG_SZ data include it.
    RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(key);
}

// The program, and the libraries beside this test program (the simulator's
// stand-ins in its rig folder), copied into `folder` unless there already.
void CopyBeside(const std::string& exe, const std::string& folder) {
    std::vector<std::string> names{exe};
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((BinFolder() + "*.dll").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do names.push_back(fd.cFileName);
        while (FindNextFileA(find, &fd));
        FindClose(find);
    }
    // One that runs already (a second panel) stays as it is.
    for (const std::string& n : names) CopyFileA((BinFolder() + n).c_str(), (folder + n).c_str(), TRUE);
}
}  // namespace

PanelProcess::PanelProcess(const std::string& exe, const std::string& suffix, const std::string& folder)
    : folder_(folder) {
    // With a rig folder the program and libraries are copied in; in bin they are already where the
    // program runs.
    if (folder_.empty()) {
        folder_ = FakeMonitor::FolderFor(suffix);
        if (folder_.empty())
            folder_ = BinFolder();
        else
            CopyBeside(exe, folder_);
    }
    LeaveUnmanaged(exe);
    // Quoted, as the monitor starts the panel: a suffix may hold a blank.
    pi_ = StartProgramIn(folder_, exe, "/Suffix:\"" + suffix + "\"");
}

PanelProcess::~PanelProcess() {
    if (!pi_.hProcess) return;
    // Ended(0) only polls; a panel still running is ended with code 99 and waited for up to ten
    // seconds before its handles are closed.
    if (!Ended(0)) {
        TerminateProcess(pi_.hProcess, 99);
        WaitForSingleObject(pi_.hProcess, 10000);
    }
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
}

bool PanelProcess::Ended(DWORD ms) { return WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0; }

DWORD PanelProcess::ExitCode() {
    DWORD c = 0;
    GetExitCodeProcess(pi_.hProcess, &c);
    return c;
}

std::vector<HWND> PanelProcess::Windows(const wchar_t* className, bool visibleOnly) {
    return TopWindowsOf(pi_.dwProcessId, className, visibleOnly);
}

HWND PanelProcess::MainWindow(DWORD ms) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            auto w = Windows(L"TMainForm", true);
            found = w.empty() ? nullptr : w.front();
            // Stops early when the panel ends, so a panel that dies at start costs no full wait;
            // found stays nullptr then.
            return found != nullptr || Ended(0);
        },
        ms);
    return found;
}

HWND PanelProcess::Box(const std::string& title1251, DWORD ms) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            // Of several boxes with this title, the last one listed wins.
            for (HWND h : Windows(L"#32770", true))
                if (TextOf(h) == W(title1251)) found = h;
            return found != nullptr || Ended(0);
        },
        ms);
    return found;
}

int RunAgainWithOwnSuffix(const char* tag) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* name = strrchr(path, '\\');
    // LeaveUnmanaged keys its registry entry by the program's file name alone, so the folder part
    // is dropped.
    LeaveUnmanaged(name ? name + 1 : path);
    const std::string suffix = UniqueSuffix(tag);
    // Appended to the whole command line, so every original argument reaches the child as well.
    std::wstring cmd = std::wstring(GetCommandLineW()) + L" /Suffix:" + W(suffix);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // The standard handles are made inheritable so the child writes to the same console or files
    // the test runner reads.
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // 2 when the child cannot start; 3 stays when its exit code cannot be read.
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 2;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 3;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The child's data folder is removed once it ends, whatever its exit code.
    RemoveTree(DataFolderOf(suffix));
    return static_cast<int>(code);
}

// ---------------------------------------------------------------- windows

std::wstring PanelCaption(const std::string& ending1251, const std::string& suffix) {
    // E.g. ending "]" and suffix "x" give "Ravek [version 0.43b] (x)".
    return W("Ravek [version 0.43b" + ending1251 + " (" + suffix + ")");
}

LRESULT SendWaiting(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, bool* answered, DWORD ms) {
    DWORD_PTR r = 0;
    const bool ok = SendMessageTimeoutW(wnd, msg, wp, lp, SMTO_NORMAL, ms, &r) != 0;
    if (answered) *answered = ok;
    // r is used only when the call succeeded; a timeout or failure gives 0.
    return ok ? static_cast<LRESULT>(r) : 0;
}

std::wstring TextOf(HWND wnd) {
    wchar_t buf[1024] = {};
    bool answered = false;
    // The system copies WM_GETTEXT's text across processes, and the result is the number of
    // characters copied, which sizes the string.
    const LRESULT n = SendWaiting(wnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), &answered);
    if (!answered) return L"<no answer>";
    return std::wstring(buf, static_cast<std::size_t>(n));
}

std::wstring BoxText(HWND box) { return TextOf(GetDlgItem(box, 0xFFFF)); }

// Posted, not sent, so the test does not wait while the box closes and its owner's code carries
// on.
void PressOk(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

bool WaitText(HWND wnd, const std::wstring& text, DWORD ms) {
    return WaitUntil([&] { return TextOf(wnd) == text; }, ms);
}

HWND PageOf(HWND main, const std::string& caption1251) {
    // Walks only the main window's direct children, not their descendants.
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[64] = {};
        GetClassNameW(c, cls, 64);
        if (wcscmp(cls, L"#32770") == 0 && TextOf(c) == W(caption1251)) return c;
    }
    return nullptr;
}

RECT PlaceOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // Converts both corners from screen to the parent's client coordinates; the RECT's two POINTs
    // are passed as an array of two.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

/*
 * Implements the shared test helpers: names and folders that parallel runs keep apart, whole-file
 * reads and writes through the 1251 path wrappers, recursive removal, and a strict reader of the
 * log file. ParseLog checks the header and that the body splits into whole TLogRec records. It
 * then copies each record out and rejects it unless its kind, its two short strings and its time,
 * compared against NowDays, are plausible. The first bad record stops the parse, and the problem
 * names its byte offset.
 */
#include "tests/common/MonTestUtil.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "base/Paths.h"
#include "base/Text.h"

std::string UniqueSuffix(const char* tag) {
    // The atomic counter keeps threads of one program apart and the process id keeps programs
    // apart, e.g. "t_log_4120_1", then "t_log_4120_2".
    static std::atomic<int> n{0};
    return std::string("t_") + tag + "_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++n);
}

std::string DataFolderOf(const std::string& suffix) {
    wchar_t buf[MAX_PATH + 1] = {};
    using Fn = BOOL(WINAPI*)(HWND, LPWSTR, int, BOOL);
    HMODULE shell = LoadLibraryA("shell32.dll");
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetSpecialFolderPathW")));
    // The last argument asks the call to create the folder when it is missing.
    fn(nullptr, buf, 35, TRUE);
    FreeLibrary(shell);
    return WidePathToCp1251(buf) + "\\Ravek\\" + suffix + "\\";
}

bool FileThere(const std::string& path) { return GetFileAttributes1251(path) != INVALID_FILE_ATTRIBUTES; }

std::string ReadBytes(const std::string& path) {
    // The wide sharing flags let a file still be read while another process holds it open for
    // writing or deletion; the loop below ends on a failed read or a zero-byte read at end of
    // file.
    HANDLE h =
        CreateFile1251(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS replaces the file whole, and share mode 0 keeps others out while it is
    // written.
    HANDLE h = CreateFile1251(path, GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD n = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
}

void RemoveTree(const std::string& path) {
    std::string dir = path;
    while (!dir.empty() && dir.back() == '\\') dir.pop_back();
    for (const TFoundFile& found : FindFiles1251(dir + "\\*")) {
        if (found.Name == "." || found.Name == "..") continue;
        const std::string full = dir + "\\" + found.Name;
        if (found.Attributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveTree(full);
        else
            DeleteFile1251(full);
    }
    // The folder goes once its contents are gone; DeleteFile1251 then covers a path that named a
    // plain file, not a folder.
    RemoveDirectoryW(Cp1251ToWide(dir).c_str());
    DeleteFile1251(dir);
}

double NowDays() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    FILETIME ft, base;
    SystemTimeToFileTime(&st, &ft);
    // FILETIME cannot hold 1899: count from 1901 and add the days between.
    SYSTEMTIME b{};
    b.wYear = 1901;
    b.wMonth = 1;
    b.wDay = 1;
    SystemTimeToFileTime(&b, &base);
    // Both halves join into one 64-bit count of 100-nanosecond ticks.
    const auto t = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const auto t0 = (static_cast<unsigned long long>(base.dwHighDateTime) << 32) | base.dwLowDateTime;
    // A day is 864000000000 ticks, so a time 1.5 days past the base gives 367 + 1.5 = 368.5.
    return 367.0 + static_cast<double>(t - t0) / 864000000000.0;  // 30.12.1899 .. 1.1.1901 = 367 days
}

// Sound means the length fits the N bytes and every byte past the length is zero.
template <std::size_t N> static bool StringSound(const ShortString<N>& s) {
    if (s.Len > N) return false;
    for (std::size_t i = s.Len; i < N; ++i)
        if (s.Chars[i] != 0) return false;
    return true;
}

ParsedLog ParseLog(const std::string& bytes) {
    ParsedLog log;
    if (bytes.size() < 10 || bytes.compare(0, 10, Header(43, 3, 2)) != 0) {
        log.problem = "bad header";
        return log;
    }
    // A 10-byte header plus two and a half records leaves a remainder, so a record cut off
    // mid-write is reported here instead of being parsed.
    if ((bytes.size() - 10) % sizeof(TLogRec) != 0) {
        log.problem = "partial record";
        return log;
    }
    // Read once, so every record is judged against the same moment.
    const double now = NowDays();
    for (std::size_t off = 10; off < bytes.size(); off += sizeof(TLogRec)) {
        TLogRec r;
        // Copied out rather than cast, because offsets into the string give no alignment for
        // TLogRec.
        std::memcpy(&r, bytes.data() + off, sizeof r);
        if (r.FKind > lkUser || !StringSound(r.FSource) || !StringSound(r.FText) ||
            !(std::fabs(now - r.FTime) < 1.0 / 24)) {
            log.problem = "implausible record at " + std::to_string(off);
            return log;
        }
        log.records.push_back(r);
    }
    log.valid = true;
    return log;
}

std::string TextOf(const TLogRec& r) { return r.FText.Str(); }
std::string SourceOf(const TLogRec& r) { return r.FSource.Str(); }

std::vector<std::string> Texts(const ParsedLog& log) {
    std::vector<std::string> t;
    for (const auto& r : log.records) t.push_back(TextOf(r));
    return t;
}

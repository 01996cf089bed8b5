/*
 * Wraps the platform's wide file, registry and process calls for paths held in 1251. Each function
 * converts its text arguments with Cp1251ToWide, calls the W function and returns its result as
 * given. Names the platform hands back are converted with WidePathToCp1251. Find and file handles
 * opened within a call are held in TFindHandle and TFileHandle owners, so they are let go on every
 * return path.
 */
#include "base/Paths.h"

#include "base/Handles.h"
#include "base/SysUtils.h"
#include "base/Text.h"

HANDLE CreateFile1251(const std::string& Path, DWORD Access, DWORD Share, DWORD Disposition, DWORD FlagsAndAttributes) {
    return CreateFileW(Cp1251ToWide(Path).c_str(), Access, Share, nullptr, Disposition, FlagsAndAttributes, nullptr);
}

DWORD GetFileAttributes1251(const std::string& Path) { return GetFileAttributesW(Cp1251ToWide(Path).c_str()); }

bool CreateDirectory1251(const std::string& Path) { return CreateDirectoryW(Cp1251ToWide(Path).c_str(), nullptr); }

bool DeleteFile1251(const std::string& Path) { return DeleteFileW(Cp1251ToWide(Path).c_str()); }

bool MoveFile1251(const std::string& From, const std::string& To, DWORD Flags) {
    return MoveFileExW(Cp1251ToWide(From).c_str(), Cp1251ToWide(To).c_str(), Flags);
}

std::vector<TFoundFile> FindFiles1251(const std::string& Pattern) {
    std::vector<TFoundFile> found;
    WIN32_FIND_DATAW fd;
    // FindFirstFileW already fills fd with the first match, so the loop stores it before asking
    // for the next. The loop ends at the first failing FindNextFileW, including when no names are
    // left.
    const TFindHandle find(FindFirstFileW(Cp1251ToWide(Pattern).c_str(), &fd));
    if (!find.Valid()) return found;
    do {
        found.push_back({WidePathToCp1251(fd.cFileName), fd.dwFileAttributes});
    } while (FindNextFileW(find.Get(), &fd));
    return found;
}

bool ReadWholeFile1251(const std::string& Path, DWORD Share, uint64_t Limit, std::string& Bytes) {
    const TFileHandle f(CreateFile1251(Path, GENERIC_READ, Share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!f.Valid()) return false;
    LARGE_INTEGER size{};
    // A file of exactly Limit bytes is refused. The size is checked before the resize, so a file
    // that is too long is never allocated.
    if (!GetFileSizeEx(f.Get(), &size) || static_cast<uint64_t>(size.QuadPart) >= Limit) return false;
    Bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD n = 0;
    // An empty file succeeds without a read. Otherwise a single ReadFile must deliver every byte.
    return Bytes.empty() ||
           (ReadFile(f.Get(), Bytes.data(), static_cast<DWORD>(Bytes.size()), &n, nullptr) && n == Bytes.size());
}

std::string GetFullPathName1251(const std::string& Name) {
    const std::wstring name = Cp1251ToWide(Name);
    std::wstring buf(MAX_PATH, L'\0');
    // When the buffer is short, n is the size needed including the terminator, so the second pass
    // fits. For example, a 300-character path first gives 301 against 260, then 300 < 301. If the
    // second pass still does not fit, the result is empty.
    for (int i = 0; i < 2; ++i) {
        const DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
        if (n == 0) break;
        if (n < buf.size()) return WidePathToCp1251(std::wstring_view(buf).substr(0, n));
        buf.resize(n);
    }
    return std::string();
}

bool SamePathText1251(std::string_view A, std::string_view B) {
    const std::wstring a = Cp1251ToWide(A), b = Cp1251ToWide(B);
    // The comparison uses the invariant locale, ignoring case. CheckedCast raises ERangeError for
    // text longer than an int can count.
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), CheckedCast<int>(a.size()), b.data(),
                          CheckedCast<int>(b.size())) == CSTR_EQUAL;
}

std::string GetModuleFileName1251() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        // A name that is cut fills the whole buffer, so n equal to the size means grow: 260, then
        // 520, then 1040 and so on. CheckedMul stops the growth with EIntOverflow.
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return std::string();
        if (n < name.size()) return WidePathToCp1251(std::wstring_view(name).substr(0, n));
        name.resize(CheckedMul<std::size_t>(name.size(), 2));
    }
}

std::string GetCommandLine1251() { return WidePathToCp1251(GetCommandLineW()); }

bool RegValueExists1251(HKEY Key, const std::string& Name) {
    // Only whether the value is there: type, data and size are not asked for.
    return RegQueryValueExW(Key, Cp1251ToWide(Name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

LSTATUS RegSetString1251(HKEY Key, const std::string& Name, const std::string& Data) {
    const std::wstring data = Cp1251ToWide(Data);
    // REG_SZ data is counted in bytes including the terminator, so "ab" is 3 × 2 = 6 bytes.
    return RegSetValueExW(Key, Cp1251ToWide(Name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          CheckedCast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

LSTATUS RegDeleteValue1251(HKEY Key, const std::string& Name) {
    return RegDeleteValueW(Key, Cp1251ToWide(Name).c_str());
}

bool CreateProcess1251(const std::string& CommandLine, DWORD CreationFlags, PROCESS_INFORMATION& Info) {
    // The wide call may write into its command line.
    std::wstring line = Cp1251ToWide(CommandLine);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // With no application name, the program is the first token of the line. Inherit handles is
    // FALSE, and Info receives process and thread handles on success.
    return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CreationFlags, nullptr, nullptr, &si, &Info);
}

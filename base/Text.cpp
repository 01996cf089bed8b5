/*
 * Converts text between code page 1251, the system code page and UTF-16 through
 * MultiByteToWideChar and WideCharToMultiByte, with window text and message boxes built on top.
 * Empty input gives empty output, and sizes beyond int range raise ERangeError.
 */
#include "base/Text.h"

#include <algorithm>
#include <limits>

#include "base/SysUtils.h"

namespace {
constexpr UINT Cp1251 = 1251;

// Narrows a size for the platform calls, which take int counts; anything above INT_MAX raises
// rather than wrapping.
int Length(std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw ERangeError();
    return static_cast<int>(n);
}

std::wstring ToWide(UINT CodePage, std::string_view text) {
    if (text.empty()) return {};
    const int len = Length(text.size());
    // A byte is at most one UTF-16 unit (in 1251 exactly one).
    std::wstring r(text.size(), L'\0');
    const int n = MultiByteToWideChar(CodePage, 0, text.data(), len, r.data(), len);
    // A failed conversion returns 0, which leaves an empty string; otherwise the buffer shrinks to
    // the units written.
    r.resize(n > 0 ? n : 0);
    return r;
}

std::string FromWide(UINT CodePage, DWORD Flags, const char* DefaultChar, std::wstring_view text) {
    if (text.empty()) return {};
    const int len = Length(text.size());
    // Sizing pass: with a null buffer and size 0 the platform returns the byte count the output
    // needs.
    const int size = WideCharToMultiByte(CodePage, Flags, text.data(), len, nullptr, 0, DefaultChar, nullptr);
    std::string r(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    const int n = WideCharToMultiByte(CodePage, Flags, text.data(), len, r.data(), size, DefaultChar, nullptr);
    r.resize(n > 0 ? n : 0);
    return r;
}
}  // namespace

std::wstring Cp1251ToWide(std::string_view text) { return ToWide(Cp1251, text); }

std::string WideToCp1251(std::wstring_view text) { return FromWide(Cp1251, 0, "?", text); }

std::string WidePathToCp1251(std::wstring_view path) { return FromWide(Cp1251, WC_NO_BEST_FIT_CHARS, "?", path); }

// The system code page takes no default character of ours: it may be one
// (UTF-8) that refuses any.
std::wstring SystemCodePageToWide(std::string_view bytes) { return ToWide(CP_ACP, bytes); }

std::string WideToSystemCodePage(std::wstring_view text) { return FromWide(CP_ACP, 0, nullptr, text); }

std::wstring WindowTextW(HWND Wnd) {
    // One unit of room for the terminating zero; then cut to the units copied, zero on failure.
    std::wstring text(static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(Wnd))) + 1, L'\0');
    text.resize(static_cast<std::size_t>(std::max(0, GetWindowTextW(Wnd, text.data(), static_cast<int>(text.size())))));
    return text;
}

std::string WindowText1251(HWND Wnd) { return WideToCp1251(WindowTextW(Wnd)); }

int MessageBox1251(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    return MessageBoxW(owner, Cp1251ToWide(text).c_str(), Cp1251ToWide(caption).c_str(), flags);
}

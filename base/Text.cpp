#include "base/Text.h"

#include <algorithm>
#include <limits>

#include "base/SysUtils.h"

namespace {
constexpr UINT Cp1251 = 1251;

int Length(std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw ERangeError();
    return static_cast<int>(n);
}
}  // namespace

std::wstring Cp1251ToWide(std::string_view text) {
    if (text.empty()) return {};
    const int len = Length(text.size());
    // Every byte of 1251 is one UTF-16 unit.
    std::wstring r(text.size(), L'\0');
    const int n = MultiByteToWideChar(Cp1251, 0, text.data(), len, r.data(), len);
    r.resize(n > 0 ? n : 0);
    return r;
}

std::string WideToCp1251(std::wstring_view text) {
    if (text.empty()) return {};
    const int len = Length(text.size());
    // At most one byte per unit: 1251 is single-byte.
    std::string r(text.size(), '\0');
    const int n = WideCharToMultiByte(Cp1251, 0, text.data(), len, r.data(), len, "?", nullptr);
    r.resize(n > 0 ? n : 0);
    return r;
}

std::wstring WindowTextW(HWND Wnd) {
    std::wstring text(static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(Wnd))) + 1, L'\0');
    text.resize(static_cast<std::size_t>(std::max(0, GetWindowTextW(Wnd, text.data(), static_cast<int>(text.size())))));
    return text;
}

std::string WindowText1251(HWND Wnd) { return WideToCp1251(WindowTextW(Wnd)); }

int MessageBox1251(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    return MessageBoxW(owner, Cp1251ToWide(text).c_str(), Cp1251ToWide(caption).c_str(), flags);
}

// INTERIM: see UPS_Interim.h.
#include "UPS_Interim.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "UPS_ObjPure.h"

namespace {

const char UtilClass[] = "TPUtilWindow";

LRESULT CALLBACK UtilProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY && method) {
        SetWindowLongPtrA(wnd, GWLP_USERDATA, 0);
        delete method;
        return DefWindowProcA(wnd, msg, wp, lp);
    }
    if (!method) return DefWindowProcA(wnd, msg, wp, lp);
    TMessage m{msg, wp, lp, 0};
    (*method)(m);
    return m.Result;
}

}  // namespace

HWND InterimAllocateHWnd(TWndMethod method) {
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    if (!GetClassInfoA(inst, UtilClass, &wc)) {
        wc = WNDCLASSA{};
        wc.lpfnWndProc = UtilProc;
        wc.hInstance = inst;
        wc.lpszClassName = UtilClass;
        RegisterClassA(&wc);
    }
    HWND wnd = CreateWindowExA(WS_EX_TOOLWINDOW, UtilClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst, nullptr);
    if (wnd) SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(method)));
    return wnd;
}

void InterimDeallocateHWnd(HWND wnd) {
    if (wnd && IsWindow(wnd)) DestroyWindow(wnd);
}

std::string InterimIniReadString(const std::string& file, const char* section, const char* key, const std::string& def) {
    std::vector<char> buf(4096);
    DWORD n = GetPrivateProfileStringA(section, key, def.c_str(), buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    return std::string(buf.data(), n);
}

int InterimIniReadInteger(const std::string& file, const char* section, const char* key, int def) {
    std::string s = TrimBlanks(InterimIniReadString(file, section, key, ""));
    if (s.empty()) return def;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno || *end || v < INT32_MIN || v > INT32_MAX) return def;
    return static_cast<int>(v);
}

namespace {
// Days since 1 March of year 0 (proleptic Gregorian calendar), and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe);
}
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}
const long long DayZero = DaysFromCivil(1899, 12, 30);
}  // namespace

double InterimNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    const long long days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - DayZero;
    const double frac = (st.wHour * 3600000.0 + st.wMinute * 60000.0 + st.wSecond * 1000.0 + st.wMilliseconds) / 86400000.0;
    return static_cast<double>(days) + frac;
}

std::string InterimDateTimeToStr(double t) {
    const long long days = static_cast<long long>(t);
    const long long ms = static_cast<long long>((t - static_cast<double>(days)) * 86400000.0 + 0.5);
    long long y;
    unsigned m, d;
    CivilFromDays(days + DayZero, y, m, d);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(ms / 3600000 % 24);
    st.wMinute = static_cast<WORD>(ms / 60000 % 60);
    st.wSecond = static_cast<WORD>(ms / 1000 % 60);
    char buf[128];
    std::string r;
    if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, sizeof buf)) r = buf;
    if (ms != 0 && GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, buf, sizeof buf)) {
        r += ' ';
        r += buf;
    }
    return r;
}

std::wstring InterimWide1251(const std::string& s) {
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(1251, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(1251, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

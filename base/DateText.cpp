#include "base/DateText.h"

#include <windows.h>

#include "base/SysUtils.h"

std::string LocaleText(LCTYPE What) {
    char buf[128];
    const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, What, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n - 1)) : std::string();
}

std::string UserDecimalSeparator() {
    char text[8];
    const int n = GetLocaleInfoA(GetThreadLocale(), LOCALE_SDECIMAL, text, sizeof text);
    return n > 1 ? std::string(text, static_cast<std::size_t>(n - 1)) : std::string(".");
}

namespace {

struct TLocaleFormats {
    std::string ShortDate, Am, Pm;
    char TimeSeparator = ':';
};

// Read anew each time: the user may change the formats while we run.
TLocaleFormats Formats() {
    TLocaleFormats f;
    f.ShortDate = LocaleText(LOCALE_SSHORTDATE);
    f.Am = LocaleText(LOCALE_S1159);
    f.Pm = LocaleText(LOCALE_S2359);
    char quote = 0;
    for (char c : LocaleText(LOCALE_STIMEFORMAT)) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c != ' ' && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            f.TimeSeparator = c;
            break;
        }
    }
    return f;
}

SYSTEMTIME ToSystemTime(TDateTime value) {
    const TDateTimeFields f = DecodeDateTime(value);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(f.Year);
    st.wMonth = static_cast<WORD>(f.Month);
    st.wDay = static_cast<WORD>(f.Day);
    st.wHour = static_cast<WORD>(f.Hour);
    st.wMinute = static_cast<WORD>(f.Minute);
    st.wSecond = static_cast<WORD>(f.Second);
    st.wMilliseconds = static_cast<WORD>(f.MilliSecond);
    return st;
}

int CurrentYear() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return st.wYear;
}

}  // namespace

std::string DateToStr(TDateTime value) {
    const SYSTEMTIME st = ToSystemTime(value);
    char buf[128];
    const int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, sizeof buf);
    if (n <= 0) throw EConvertError("Invalid date/time value");
    return std::string(buf, n - 1);
}

std::string TimeToStr(TDateTime value) {
    SYSTEMTIME st = ToSystemTime(value);
    // Only the time of day counts; some dates are too early for the platform.
    st.wYear = 2000;
    st.wMonth = 1;
    st.wDay = 1;
    char buf[128];
    const int n = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, buf, sizeof buf);
    if (n <= 0) throw EConvertError("Invalid date/time value");
    return std::string(buf, n - 1);
}

std::string DateTimeToStr(TDateTime value) {
    const TDateTimeFields f = DecodeDateTime(value);
    std::string s = DateToStr(value);
    if (f.Hour || f.Minute || f.Second || f.MilliSecond) s += ' ' + TimeToStr(value);
    return s;
}

bool TryStrToDate(const std::string& text, TDateTime& out) {
    return TryParseDate(text, Formats().ShortDate, CurrentYear(), out);
}

bool TryStrToTime(const std::string& text, TDateTime& out) {
    const TLocaleFormats f = Formats();
    return TryParseTime(text, f.TimeSeparator, f.Am, f.Pm, out);
}

bool TryStrToDateTime(const std::string& text, TDateTime& out) {
    const TLocaleFormats f = Formats();
    return TryParseDateTime(text, f.ShortDate, CurrentYear(), f.TimeSeparator, f.Am, f.Pm, out);
}

#include "base/DateTime.h"

#include <cmath>
#include <string>

#include "base/SysUtils.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#include <ctime>
#endif

namespace {

constexpr long long MSecsPerDay = 86400000;
// Day numbers of 1 Jan 0001 and 31 Dec 9999 in this form.
constexpr long long MinDay = -693593;
constexpr long long MaxDay = 2958465;
// 30 Dec 1899 counted from 1 Jan 1970.
constexpr long long EpochShift = -25569;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Proleptic Gregorian calendar <-> days since 1 Jan 1970 (400-year eras).
long long DaysFromCivil(long long y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

TDateTime LocalNow() {
#ifdef _WIN32
    SYSTEMTIME st;
    GetLocalTime(&st);
    return EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
#else
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&secs, &tm);
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(ms < 0 ? 0 : ms));
#endif
}

// --- reading typed text ----------------------------------------------------

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// 1 to maxDigits decimal digits, nothing else.
bool ParseDigits(std::string_view s, std::size_t maxDigits, int& value) {
    if (s.empty() || s.size() > maxDigits) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool SplitParts(std::string_view s, char sep, std::string_view* parts, std::size_t maxParts, std::size_t& count) {
    count = 0;
    for (;;) {
        if (count == maxParts) return false;
        const std::size_t p = s.find(sep);
        parts[count++] = TrimView(s.substr(0, p));
        if (p == std::string_view::npos) return true;
        s.remove_prefix(p + 1);
    }
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Removes a leading or trailing designator (with its blanks) when it is one of
// the candidates; tells which index matched, or -1.
int StripDesignator(std::string_view& s, const std::string_view* cands, int n) {
    for (int i = 0; i < n; ++i) {
        const std::string_view d = cands[i];
        if (d.empty() || s.size() < d.size()) continue;
        if (EqualNoCase(s.substr(s.size() - d.size()), d)) {
            s = TrimView(s.substr(0, s.size() - d.size()));
            return i;
        }
        if (EqualNoCase(s.substr(0, d.size()), d)) {
            s = TrimView(s.substr(d.size()));
            return i;
        }
    }
    return -1;
}

}  // namespace

TDateTime Now() { return LocalNow(); }

TDateTime Date() { return std::trunc(LocalNow()); }

TDateTime Time() {
    const TDateTime now = LocalNow();
    return now - std::trunc(now);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    out = static_cast<TDateTime>(DaysFromCivil(year, month, day) - EpochShift);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    out = static_cast<TDateTime>(((hour * 60LL + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
    return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, msec, r)) throw EConvertError("Invalid argument to time encode");
    return r;
}

TDateTimeFields DecodeDateTime(TDateTime value) {
    if (!std::isfinite(value) || value < MinDay - 1 || value > MaxDay + 1)
        throw EConvertError("Invalid date/time value");
    const long long total = std::llround(value * MSecsPerDay);
    const long long days = total / MSecsPerDay;  // towards zero: see the header
    long long ms = total % MSecsPerDay;
    if (ms < 0) ms = -ms;
    if (days < MinDay || days > MaxDay) throw EConvertError("Invalid date/time value");
    TDateTimeFields f{};
    CivilFromDays(days + EpochShift, f.Year, f.Month, f.Day);
    f.MilliSecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    f.Second = static_cast<int>(ms % 60);
    ms /= 60;
    f.Minute = static_cast<int>(ms % 60);
    f.Hour = static_cast<int>(ms / 60);
    return f;
}

TDatePattern ScanDatePattern(std::string_view Pattern) {
    TDatePattern r;
    char quote = 0;
    for (char c : Pattern) {
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        const char l = Lower(c);
        if (l == 'd' || l == 'm' || l == 'y') {
            if (r.Fields.empty() || r.Fields.back() != l) r.Fields += l;
        } else if (!r.Separator && !IsLetter(c) && c != ' ') {
            r.Separator = c;
        }
    }
    return r;
}

bool TryParseDate(std::string_view text, std::string_view datePattern, int currentYear, TDateTime& out) {
    // Order of the fields (each as it first comes) and the separator.
    const TDatePattern pattern = ScanDatePattern(datePattern);
    char order[3];
    int found = 0;
    for (char l : pattern.Fields) {
        bool seen = false;
        for (int i = 0; i < found; ++i) seen = seen || order[i] == l;
        if (!seen && found < 3) order[found++] = l;
    }
    const char sep = pattern.Separator;
    if (found != 3 || !sep) return false;

    std::string_view parts[3];
    std::size_t count;
    if (!SplitParts(TrimView(text), sep, parts, 3, count) || count != 3) return false;
    int year = 0, month = 0, day = 0;
    for (int i = 0; i < 3; ++i) {
        if (order[i] == 'y') {
            if (!ParseDigits(parts[i], 4, year)) return false;
            if (parts[i].size() <= 2) {
                // Within 50 years of the current year.
                const int base = currentYear - 50;
                year += base - base % 100;
                if (year < base) year += 100;
            }
        } else if (!ParseDigits(parts[i], 2, order[i] == 'd' ? day : month)) {
            return false;
        }
    }
    return TryEncodeDate(year, month, day, out);
}

bool TryParseTime(std::string_view text, char timeSeparator, std::string_view am, std::string_view pm, TDateTime& out) {
    std::string_view s = TrimView(text);
    const std::string_view designators[4] = {am, pm, "AM", "PM"};
    const int d = StripDesignator(s, designators, 4);
    std::string_view parts[3];
    std::size_t count;
    if (!SplitParts(s, timeSeparator, parts, 3, count) || count < 2) return false;
    int hour, minute, second = 0;
    if (!ParseDigits(parts[0], 2, hour) || !ParseDigits(parts[1], 2, minute)) return false;
    if (count == 3 && !ParseDigits(parts[2], 2, second)) return false;
    if (d >= 0) {
        if (hour < 1 || hour > 12) return false;
        const bool afternoon = d % 2 == 1;
        hour = hour % 12 + (afternoon ? 12 : 0);
    }
    return TryEncodeTime(hour, minute, second, 0, out);
}

bool TryParseDateTime(std::string_view text, std::string_view datePattern, int currentYear, char timeSeparator,
                      std::string_view am, std::string_view pm, TDateTime& out) {
    const std::string_view s = TrimView(text);
    TDateTime date, time;
    if (TryParseDate(s, datePattern, currentYear, date)) {
        out = date;
        return true;
    }
    // The date pattern may hold blanks itself: try each blank as the border.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != ' ') continue;
        if (TryParseDate(s.substr(0, i), datePattern, currentYear, date) &&
            TryParseTime(s.substr(i), timeSeparator, am, pm, time)) {
            out = date < 0 ? date - time : date + time;
            return true;
        }
    }
    return false;
}

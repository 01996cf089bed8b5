#include "monitor/UPS_RulesWin.h"

#include <windows.h>

#include "base/DateText.h"

TUserLocale GetUserLocale() {
    const LCID locale = GetThreadLocale();
    TUserLocale result;
    result.DecimalSeparator = UserDecimalSeparator();

    result.LongTime = [locale](const TTimeOfDay& t) {
        // Only the time fields are shown; the date merely has to be valid.
        SYSTEMTIME st = {};
        st.wYear = 2000;
        st.wMonth = 1;
        st.wDay = 1;
        st.wHour = t.Hour;
        st.wMinute = t.Minute;
        st.wSecond = t.Second;
        st.wMilliseconds = t.Millisecond;
        char text[128];
        const int len = GetTimeFormatA(locale, 0, &st, nullptr, text, sizeof text);
        return len > 1 ? std::string(text, static_cast<std::size_t>(len - 1)) : std::string();
    };
    return result;
}

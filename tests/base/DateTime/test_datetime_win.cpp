#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>

#include "base/DateTime.h"

namespace {

TEST(Clock, NowIsTheLocalTime) {
    SYSTEMTIME st;
    GetLocalTime(&st);
    const double platform =
        EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    EXPECT_LT(std::fabs(Now() - platform) * 86400.0, 2.0);
}

}  // namespace

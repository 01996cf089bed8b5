#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/DateTime.h"
#include "base/SysUtils.h"

namespace {

struct Known {
    int y, mo, d, h, mi, s, ms;
    double value;
};

TEST(DateTime, KnownDaysEncodeAndDecode) {
    const Known table[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},     {1900, 1, 1, 0, 0, 0, 0, 2.0},      {2000, 1, 1, 0, 0, 0, 0, 36526.0},
        {2024, 2, 29, 12, 0, 0, 0, 45351.5}, {2024, 3, 1, 6, 0, 0, 0, 45352.25}, {9999, 12, 31, 0, 0, 0, 0, 2958465.0},
        {1, 1, 1, 0, 0, 0, 0, -693593.0},    {1899, 12, 29, 6, 0, 0, 0, -1.25},  // before the epoch the fraction still
                                                                                 // counts forward
    };
    for (const Known& k : table) {
        SCOPED_TRACE(k.value);
        if (k.value >= 0) {
            EXPECT_DOUBLE_EQ(EncodeDate(k.y, k.mo, k.d) + EncodeTime(k.h, k.mi, k.s, k.ms), k.value);
        }
        const TDateTimeFields f = DecodeDateTime(k.value);
        EXPECT_EQ(f.Year, k.y);
        EXPECT_EQ(f.Month, k.mo);
        EXPECT_EQ(f.Day, k.d);
        EXPECT_EQ(f.Hour, k.h);
        EXPECT_EQ(f.Minute, k.mi);
        EXPECT_EQ(f.Second, k.s);
        EXPECT_EQ(f.MilliSecond, k.ms);
    }
}

TEST(DateTime, RoundTripsEveryDayAndManyTimes) {
    for (double day = EncodeDate(1899, 1, 1); day <= EncodeDate(2101, 1, 1); day += 1) {
        const TDateTimeFields f = DecodeDateTime(day);
        ASSERT_DOUBLE_EQ(EncodeDate(f.Year, f.Month, f.Day), day);
    }
    const double day = EncodeDate(2031, 7, 14);
    for (int ms = 0; ms < 86400000; ms += 997) {
        const double v = day + EncodeTime(ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        const TDateTimeFields f = DecodeDateTime(v);
        ASSERT_EQ(((f.Hour * 60 + f.Minute) * 60 + f.Second) * 1000 + f.MilliSecond, ms);
        ASSERT_EQ(f.Day, 14);
    }
    // Rounding to the millisecond carries into the next day.
    const TDateTimeFields f = DecodeDateTime(day + 0.9999999999);
    EXPECT_EQ(f.Day, 15);
    EXPECT_EQ(f.Hour + f.Minute + f.Second + f.MilliSecond, 0);
}

TEST(DateTime, InvalidInputRaises) {
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeDate(1900, 4, 31), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    EXPECT_THROW(DecodeDateTime(std::numeric_limits<double>::quiet_NaN()), EConvertError);
    EXPECT_THROW(DecodeDateTime(std::numeric_limits<double>::infinity()), EConvertError);
    EXPECT_THROW(DecodeDateTime(1e300), EConvertError);
    EXPECT_THROW(DecodeDateTime(2958466.0), EConvertError);
    EXPECT_THROW(DecodeDateTime(-693594.0), EConvertError);
}

TEST(DateTime, ClockPartsAgree) {
    const double before = Now();
    const double date = Date(), time = Time();
    const double after = Now();
    EXPECT_EQ(date, std::trunc(date));
    EXPECT_GE(time, 0.0);
    EXPECT_LT(time, 1.0);
    EXPECT_LE(std::trunc(before), date);
    EXPECT_LE(date, after);
    EXPECT_GT(before, EncodeDate(2020, 1, 1));
}

struct ParseCase {
    const char* text;
    const char* pattern;
    bool ok;
    int y, m, d;
};

TEST(DateTime, ParsesDatesInTheLocalePattern) {
    const ParseCase table[] = {
        {"05.03.2024", "dd.MM.yyyy", true, 2024, 3, 5},
        {" 5.3.2024 ", "dd.MM.yyyy", true, 2024, 3, 5},
        {"3/5/2024", "M/d/yyyy", true, 2024, 3, 5},
        {"2024-03-05", "yyyy-MM-dd", true, 2024, 3, 5},
        {"5. 3. 2024", "d. M. yyyy", true, 2024, 3, 5},
        {"05.03.24", "dd.MM.yy", true, 2024, 3, 5},
        {"05.03.80", "dd.MM.yy", true, 1980, 3, 5},  // within 50 years of 2025
        {"05.03.75", "dd.MM.yy", true, 1975, 3, 5},
        {"05.03.74", "dd.MM.yy", true, 2074, 3, 5},
        {"05.03.76", "dd.MM.yy", true, 1976, 3, 5},
        {"5/3/2024", "'Day' d/M/yyyy", true, 2024, 3, 5},  // quoted text is no field
        {"30.02.2024", "dd.MM.yyyy", false, 0, 0, 0},
        {"05.03", "dd.MM.yyyy", false, 0, 0, 0},
        {"05.03.2024.1", "dd.MM.yyyy", false, 0, 0, 0},
        {"aa.03.2024", "dd.MM.yyyy", false, 0, 0, 0},
        {"", "dd.MM.yyyy", false, 0, 0, 0},
        {"05.03.20245", "dd.MM.yyyy", false, 0, 0, 0},
        {"-5.03.2024", "dd.MM.yyyy", false, 0, 0, 0},
        {"05032024", "ddMMyyyy", false, 0, 0, 0},
    };
    for (const ParseCase& c : table) {
        SCOPED_TRACE(c.text);
        double v = -1;
        ASSERT_EQ(TryParseDate(c.text, c.pattern, 2025, v), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, EncodeDate(c.y, c.m, c.d));
        }
    }
}

TEST(DateTime, ParsesTimesWithAndWithoutDesignators) {
    struct TimeCase {
        const char* text;
        bool ok;
        int h, m, s;
    };
    const TimeCase table[] = {
        {"13:05:09", true, 13, 5, 9},   {"7:05", true, 7, 5, 0},      {"0:00:00", true, 0, 0, 0},
        {"1:05:09 PM", true, 13, 5, 9}, {"12:05 AM", true, 0, 5, 0},  {"12:05 pm", true, 12, 5, 0},
        {"ПП 1:05", true, 13, 5, 0},    {"13:00 PM", false, 0, 0, 0}, {"0:30 AM", false, 0, 0, 0},
        {"24:00", false, 0, 0, 0},      {"12:60", false, 0, 0, 0},    {"12", false, 0, 0, 0},
        {"1:2:3:4", false, 0, 0, 0},    {"", false, 0, 0, 0},         {"1:05 XM", false, 0, 0, 0},
    };
    for (const TimeCase& c : table) {
        SCOPED_TRACE(c.text);
        double v = -1;
        ASSERT_EQ(TryParseTime(c.text, ':', "ДП", "ПП", v), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, EncodeTime(c.h, c.m, c.s, 0));
        }
    }
    double v;
    EXPECT_TRUE(TryParseTime("13.05.09", '.', "", "", v));
    EXPECT_DOUBLE_EQ(v, EncodeTime(13, 5, 9, 0));
}

TEST(DateTime, ParsesDateAndTimeTogether) {
    double v;
    ASSERT_TRUE(TryParseDateTime("05.03.2024 13:05:09", "dd.MM.yyyy", 2025, ':', "", "", v));
    EXPECT_DOUBLE_EQ(v, EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 0));
    ASSERT_TRUE(TryParseDateTime("3/5/2024 1:05:09 PM", "M/d/yyyy", 2025, ':', "AM", "PM", v));
    EXPECT_DOUBLE_EQ(v, EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 0));
    ASSERT_TRUE(TryParseDateTime("5. 3. 2024 7:00", "d. M. yyyy", 2025, ':', "", "", v));
    EXPECT_DOUBLE_EQ(v, EncodeDate(2024, 3, 5) + EncodeTime(7, 0, 0, 0));
    ASSERT_TRUE(TryParseDateTime("05.03.2024", "dd.MM.yyyy", 2025, ':', "", "", v));
    EXPECT_DOUBLE_EQ(v, EncodeDate(2024, 3, 5));
    EXPECT_FALSE(TryParseDateTime("05.03.2024 25:00", "dd.MM.yyyy", 2025, ':', "", "", v));
    EXPECT_FALSE(TryParseDateTime("13:05 05.03.2024", "dd.MM.yyyy", 2025, ':', "", "", v));
}

}  // namespace

// Numbers as text: the general format, reading, patterns and the stored
// form of a threshold.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/NumberText.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

namespace {
struct FormatCase {
    double value;
    const char* text;
};
}  // namespace

// The general format: 15 significant digits, fixed notation from 0.00001 up
// to 15 integer digits (after rounding), otherwise "E" with a bare exponent.
TEST(DotFormat, GeneralFormat) {
    const FormatCase cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {25.5, "25.5"},
        {220, "220"},
        {-1, "-1"},
        {0.1 + 0.2, "0.3"},
        {5.0 / 1440, "0.00347222222222222"},
        {100.25, "100.25"},
        {static_cast<double>(230.7f), "230.699996948242"},
        {0.0001, "0.0001"},
        {0.00005, "0.00005"},
        {0.00001, "0.00001"},
        {9.999999999999999e-6, "0.00001"},  // rounds up into fixed notation
        {9.99999e-6, "9.99999E-6"},
        {1e-6, "1E-6"},
        {-1.5e-7, "-1.5E-7"},
        {2e-300, "2E-300"},
        {123456789012345, "123456789012345"},
        {999999999999999, "999999999999999"},
        {1e15, "1E15"},
        {9.999999999999999e14, "1E15"},  // rounds up to 16 integer digits
        {1e20, "1E20"},
        {1234567890123456789.0, "1.23456789012346E18"},
        {1234567890.123456789, "1234567890.12346"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value, DotFormatSettings), c.text) << c.value;
    EXPECT_EQ(FloatToStr(25.5, TFormatSettings{',', 0}), "25,5");
    EXPECT_EQ(FloatToStr(1.5e-7, TFormatSettings{',', 0}), "1,5E-7");
}

TEST(DotFormat, Parsing) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"25.5", true, 25.5},  {"  7 ", true, 7},
        {"-0.5", true, -0.5},  {"+3", true, 3},
        {".5", true, 0.5},     {"5.", true, 5},
        {"1E-6", true, 1e-6},  {"1e3", true, 1000},
        {"2.5E+2", true, 250}, {"0.00347222222222222", true, 0.00347222222222222},
        {"1E-400", true, 0},   {"1E99999999999999999999", false, 0},
        {"1E400", false, 0},   {"25,5", false, 0},
        {"", false, 0},        {"  ", false, 0},
        {".", false, 0},       {"-", false, 0},
        {"1E", false, 0},      {"1E+", false, 0},
        {"E5", false, 0},      {"1.2.3", false, 0},
        {"O", false, 0},  // the letter, not the digit
        {"1O", false, 0},      {"0x10", false, 0},
        {"inf", false, 0},     {"NAN", false, 0},
        {"1 000", false, 0},   {"--1", false, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(TryStrToFloat(c.text, v, DotFormatSettings), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        } else {
            EXPECT_EQ(v, -99) << "a failed read leaves the value alone: " << c.text;
        }
    }
    EXPECT_EQ(StrToFloatDef("O.5", 0, DotFormatSettings), 0);
    EXPECT_EQ(StrToFloatDef("80", 0, DotFormatSettings), 80);

    // Every formatted value reads back as the same number to 15 digits.
    for (double x : {25.5, 5.0 / 1440, 1e-6, 1.23456789012345e18, -2e-300, 0.00005}) {
        double back;
        ASSERT_TRUE(TryStrToFloat(FloatToStr(x, DotFormatSettings), back, DotFormatSettings));
        EXPECT_NEAR(back, x, std::fabs(x) * 1e-14);
    }
}

namespace {
// Switches the C runtime (and on Windows the thread) to a locale whose
// decimal separator is the comma; false when none is installed.
bool UseCommaLocale() {
#ifdef _WIN32
    SetThreadLocale(MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA), SORT_DEFAULT));
#endif
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.CP1251", "de_DE.UTF-8", "fr_FR.UTF-8", "Russian_Russia.1251",
                             "ru-RU", "Russian", "German"}) {
        if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) return true;
    }
    std::setlocale(LC_ALL, "C");
    return false;
}
}  // namespace

TEST(DotFormat, SameTextInACommaLocale) {
    if (!UseCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma installed";
    // The panel reads the user's 25,5 with the user's separator and stores it
    // with the dot; the monitor reads the dot form back.
    double typed;
    ASSERT_TRUE(TryStrToFloat("25,5", typed, TFormatSettings{',', 0}));
    const std::string stored = FloatToStr(typed, DotFormatSettings);
    double read = 0;
    EXPECT_EQ(stored, "25.5");
    EXPECT_TRUE(TryStrToFloat(stored, read, DotFormatSettings));
    EXPECT_EQ(read, 25.5);
    EXPECT_EQ(FloatToStr(1.5e-7, DotFormatSettings), "1.5E-7");
    EXPECT_FALSE(TryStrToFloat("25,5", read, DotFormatSettings));
    std::setlocale(LC_ALL, "C");
}

TEST(FormatFloat, Patterns) {
    const struct {
        const char* pattern;
        double value;
        const char* sep;
        const char* text;
    } cases[] = {
        {"0", 230.4, ".", "230"},
        {"0", 230.5, ".", "231"},
        {"0", -230.5, ".", "-231"},
        {"0", 9.5, ".", "10"},
        {"0.0", 400, ".", "400.0"},
        {"0.0", 400, ",", "400,0"},
        {"0.0", -10, ",", "-10,0"},
        {"0.0", 0.05, ".", "0.1"},
        {"0.0", -0.04, ".", "0.0"},
        {"0.0", 99.96, ".", "100.0"},
        {"0.0", 49.96f, ".", "50.0"},
        {"0.0", 0, ".", "0.0"},
        {"#.##", 0.5, ".", ".5"},
        {"0.##", 2, ".", "2"},
        {"0.0#", 1.234, ".", "1.23"},
        {"00", 5, ".", "05"},
        {"#", 0, ".", ""},
        {"0 V", 5, ".", "5 V"},
        {"", 1.5, ",", "1,5"},
        {"0.0", kNaN, ".", "NAN"},
        {"0", 1e20, ".", "1E20"},
        {"0", 1e-300, ".", "0"},
        {"abc", 7, ".", "abc"},
        // Rounded on the 15-digit text: values stored a little below the half.
        {"0.0", 0.15, ".", "0.2"},
        {"0.0", 0.25, ",", "0,3"},
        {"0.0", 1.0499999999999998, ".", "1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.value));
        EXPECT_EQ(FormatFloat(c.pattern, c.value, c.sep), c.text);
    }
}

TEST(FormatOneDecimal, RoundsHalfAwayFromZero) {
    struct {
        float value;
        const char* dot;
    } cases[] = {
        {0, "0.0"},         {5, "5.0"},           {-1, "-1.0"},     {100, "100.0"},    {0.25f, "0.3"},
        {-0.25f, "-0.3"},   {0.05f, "0.1"},       {99.95f, "99.9"}, {0.04f, "0.0"},    {-0.04f, "0.0"},
        {230.25f, "230.3"}, {1e7f, "10000000.0"}, {NAN, "NAN"},     {INFINITY, "INF"}, {-INFINITY, "-INF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dot);
        EXPECT_EQ(FormatOneDecimal(c.value, "."), c.dot);
    }
    EXPECT_EQ(FormatOneDecimal(-12.5f, ","), "-12,5");
}

// A threshold is stored only as a text that reads back as a number: near the
// top of the range the 15-digit text rounds beyond it and is refused.
TEST(StoredNumberText, ReadsBackOrIsRefused) {
    const struct {
        double value;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {0, "0"},
        {25.5, "25.5"},
        {1e308, "1E308"},
        {1.79769313486231e308, "1.79769313486231E308"},
        {1.797693134862314e308, "1.79769313486231E308"},
        {1.7976931348623149e308, "1.79769313486231E308"},
        {1.7976931348623151e308, nullptr},
        {std::numeric_limits<double>::max(), nullptr},
        {std::numeric_limits<double>::min(), "2.2250738585072E-308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::infinity(), nullptr},
        {kNaN, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string text;
        ASSERT_EQ(StoredNumberText(c.value, text), c.stored != nullptr) << text;
        if (!c.stored) continue;
        EXPECT_EQ(text, c.stored);
        double back = -1;
        ASSERT_TRUE(TryStrToFloat(text, back, DotFormatSettings));
        EXPECT_NEAR(back, c.value, c.value * 1e-14);
    }
}

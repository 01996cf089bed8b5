#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "shared/UPS_Types.h"

#ifdef _WIN32
#include <windows.h>
#endif

TEST(ShortString, CutsToCapacityAndNeverReadsPastTheField) {
    TLogRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.FSource = std::string(60, 'x');
    EXPECT_EQ(rec.FSource.Len, 50);
    EXPECT_EQ(rec.FSource.Str(), std::string(50, 'x'));
    rec.FSource = std::string(50, 'y');
    EXPECT_EQ(rec.FSource.Str(), std::string(50, 'y'));

    // A shorter text leaves the rest of the earlier one behind; readers ignore it.
    TLogRec other = rec;
    rec.FSource = "abc";
    other.FSource.Assign("abc");
    std::memset(other.FSource.Chars + 3, 'z', 47);
    EXPECT_EQ(rec.FSource.Str(), other.FSource.Str());

    // A damaged length byte: the text ends with the field.
    rec.FSource.Len = 200;
    EXPECT_EQ(rec.FSource.Str().size(), 50u);
    EXPECT_EQ(rec.FSource.View().size(), 50u);
}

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

TEST(ParamNames, OrderAndNoNameBeginsAnother) {
    const char* expected[] = {"INPUT", "OUTPUT", "INFREQ", "OUTFREQ", "LOAD", "CHARGE", "ACFTIME"};
    ASSERT_EQ(ParamNames.size(), 7u);
    for (std::size_t i = 0; i < ParamNames.size(); ++i) {
        EXPECT_EQ(ParamNames[i], expected[i]);
        for (std::size_t j = 0; j < ParamNames.size(); ++j)
            if (i != j) {
                EXPECT_FALSE(ParamNames[j].starts_with(ParamNames[i])) << ParamNames[i];
            }
    }
}

namespace {
TEventArray Events(std::initializer_list<uint32_t> ids) {
    TEventArray list;
    for (uint32_t id : ids) {
        TEventRec r{};
        r.FId = id;
        list.push_back(r);
    }
    return list;
}
}  // namespace

TEST(Identifiers, NewIdIsLargestPlusOneAndNeverWraps) {
    EXPECT_EQ(NewId(Events({})), 1u);
    EXPECT_EQ(NewId(Events({3, 7})), 8u);
    EXPECT_EQ(NewId(Events({7, 3})), 8u);
    EXPECT_EQ(NewId(Events({0})), 1u);
    EXPECT_EQ(NewId(Events({5, 0x80000000u})), 0x80000001u);  // unsigned comparison
    EXPECT_EQ(NewId(Events({0xFFFFFFFEu})), 0xFFFFFFFFu);
    EXPECT_THROW(NewId(Events({1, 0xFFFFFFFFu})), EIntOverflow);

    TCommandArray cmds(2);
    cmds[0].FId = 4;
    cmds[1].FId = 2;
    EXPECT_EQ(NewId(cmds), 5u);
}

TEST(Identifiers, SearchFromTheLastRecordBack) {
    const TEventArray list = Events({3, 7, 3, 9});
    EXPECT_EQ(IndexOfId(list, 3), 2);  // of duplicates the later one
    EXPECT_EQ(IndexOfId(list, 9), 3);
    EXPECT_EQ(IndexOfId(list, 5), -1);
    EXPECT_EQ(IndexOfId(TEventArray{}, 1), -1);
}

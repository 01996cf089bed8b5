// Event expressions, macro expansion, command-line splitting and the
// hexadecimal data of stored commands.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "monitor/UPS_Rules.h"

namespace {

// A status whose value of one ParamNames index is set, everything else 0.
TStatusRec With(std::size_t index, double value) {
    TStatusRec s{};
    // Indices follow the ParamNames order this switch lays out; index 6 stores the double battery
    // time unconverted, and an index above 6 returns the all-zero record.
    switch (index) {
    case 0: s.FInpVoltage = static_cast<float>(value); break;
    case 1: s.FOutVoltage = static_cast<float>(value); break;
    case 2: s.FInFrequency = static_cast<float>(value); break;
    case 3: s.FOutFrequency = static_cast<float>(value); break;
    case 4: s.FLoad = static_cast<float>(value); break;
    case 5: s.FCharge = static_cast<float>(value); break;
    case 6: s.FBattTime = value; break;
    }
    return s;
}
// kLoad and kAcfTime are the switch cases for load and battery time; kSecond is one second as a
// fraction of a day, so 750 * kSecond is 12 minutes 30 seconds.
constexpr std::size_t kLoad = 4, kAcfTime = 6;
constexpr double kSecond = 1.0 / 86400;

// A fixed status for the macro tests: 230.25 becomes "230,3" with one decimal, and the float
// nearest 49.96 prints as "50,0" formatted but as 49.9599990844727 unformatted.
TStatusRec Sample() {
    TStatusRec s{};
    s.FInpVoltage = 230.25f;
    s.FOutVoltage = -1;
    s.FInFrequency = 50;
    s.FOutFrequency = 49.96f;
    s.FLoad = 85;
    s.FCharge = 85;
    s.FFlags = FlagBit(sfACFail);
    s.FBattTime = 750 * kSecond;  // 12 minutes 30 seconds
    return s;
}

// Each operator is tried against the threshold 80 with values of 79.5, 80 and 80.5.
TEST(CompareValues, EachOperatorBelowAtAndAboveTheThreshold) {
    struct {
        TExprOp op;
        bool below, at, above;
    } cases[] = {
        {eoEqual, false, true, false}, {eoGreater, false, false, true},  {eoGreaterEqual, false, true, true},
        {eoLess, true, false, false},  {eoLessEqual, true, true, false}, {eoNotEqual, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ExprOpTexts[c.op]);
        EXPECT_EQ(CompareValues(c.op, 79.5f, 80), c.below);
        EXPECT_EQ(CompareValues(c.op, 80, 80), c.at);
        EXPECT_EQ(CompareValues(c.op, 80.5f, 80), c.above);
    }
    // Codes past the last operator, here 6 and 200, compare false instead of matching any
    // operator.
    for (int bad : {6, 200}) EXPECT_FALSE(CompareValues(static_cast<TExprOp>(bad), 1, 0));
}

TEST(ToSingle, RoundsAndOverflowsToInfinity) {
    EXPECT_EQ(ToSingle(0.1), 0.1f);
    EXPECT_EQ(ToSingle(FLT_MAX), FLT_MAX);
    // FLT_MAX is 0x1.fffffep127, and 0x1.ffffffp127 lies exactly halfway to 2^128; a value just
    // below that tie rounds down, while the tie itself rounds to even, which overflows to
    // infinity.
    EXPECT_EQ(ToSingle(0x1.fffffefp127), FLT_MAX);  // just below the rounding tie
    EXPECT_EQ(ToSingle(0x1.ffffffp127), HUGE_VALF);
    EXPECT_EQ(ToSingle(1e39), HUGE_VALF);
    EXPECT_EQ(ToSingle(-1e300), -HUGE_VALF);
}

// 51 characters: "0.5", 47 zeros and an x; only the first 50 are read, so the threshold is 0.5 and
// the x is dropped.
TEST(EvalExpression, FiresOnTheEdgeOfTheComparison) {
    const std::string longThreshold = "0.5" + std::string(47, '0') + "x";  // 51 characters
    struct {
        const char* what;
        std::string expr;
        double oldLoad, newLoad;
        bool fires;
    } cases[] = {
        {"rises above", "%LOAD > 80", 75, 85, true},
        {"stays above", "%LOAD > 80", 85, 90, false},
        {"falls below", "%LOAD > 80", 90, 70, false},
        {"from exactly the threshold", "%LOAD > 80", 80, 80.5, true},
        {"equal", "%LOAD = 50", 49, 50, true},
        {"stays equal", "%LOAD = 50", 50, 50, false},
        {"greater or equal", "%LOAD >= 50", 49, 50, true},
        {"less", "%LOAD < 50", 50, 49, true},
        {"less or equal", "%LOAD <= 50", 51, 50, true},
        {"different", "%LOAD <> 50", 50, 51, true},
        {"no such operator, up", "%LOAD => 50", 10, 90, false},
        {"no such operator, down", "%LOAD => 50", 90, 10, false},
        {"letter O reads as 0", "%LOAD > 8O", 0, 50, true},
        {"comma threshold reads as 0", "%LOAD > 30,5", 0, 20, true},
        {"point threshold", "%LOAD > 30.5", 30.5, 30.6, true},
        {"exponent threshold", "%LOAD > 3.05E1", 30.5, 30.6, true},
        {"missing threshold reads as 0", "%LOAD >", 0, 5, true},
        {"no blanks", "%LOAD>80", 75, 85, false},
        {"runs of blanks", "%LOAD   >    80", 75, 85, true},
        {"text after the threshold", "%LOAD > 80 whatever else", 75, 85, true},
        {"name continued in the first word", "%LOADX > 80", 75, 85, true},
        {"small letters", "%load > 80", 75, 85, false},
        {"no percent sign", "LOAD > 80", 75, 85, false},
        {"leading blank", " %LOAD > 80", 75, 85, false},
        {"other quantity", "%CHARGE > 80", 75, 85, false},
        {"empty", "", 75, 85, false},
        {"only 50 characters of the threshold", "%LOAD > " + longThreshold, 0.25, 0.75, true},
        {"threshold beyond single, less", "%LOAD < 1E39", 5, -1, false},
        {"threshold beyond single, greater", "%LOAD > 1E39", -1, 5, false},
    };
    // Each case builds two statuses that differ only in load; the expression fires only when the
    // comparison is false for the old one and true for the new one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EvalExpression(With(kLoad, c.oldLoad), With(kLoad, c.newLoad), c.expr), c.fires);
    }
}

// The poll's way: expand with the new status, then compare old and new.
bool Fires(const TStatusRec& oldStatus, const TStatusRec& newStatus, const std::string& expr) {
    // Macros are expanded from newStatus alone, so a $ name gives the same threshold on both sides
    // of the edge.
    return EvalExpression(oldStatus, newStatus, ExpandMacros(expr, false, newStatus, TUserLocale{}));
}

TEST(EvalExpression, ValueNamesInTheText) {
    TStatusRec before{}, after{};
    before.FInpVoltage = 230;
    before.FOutVoltage = 220;
    after.FInpVoltage = 200;
    after.FOutVoltage = 220;
    // The threshold is the output voltage after the poll, for both statuses.
    EXPECT_TRUE(Fires(before, after, "%INPUT < $OUTPUT"));
    // The same status on both sides can never make an edge.
    EXPECT_FALSE(Fires(after, after, "%INPUT < $OUTPUT"));
    // A value name where the quantity belongs leaves no quantity.
    EXPECT_FALSE(Fires(before, after, "%$INPUT < 210"));
    // Fractions and negative values survive the round trip through the text.
    after.FOutVoltage = -1;
    before.FInpVoltage = 0.1f;
    after.FInpVoltage = 49.96f;
    // The expansion uses before (0.1f); the old 49.96 is unequal and the new 0.1 is equal, so the
    // unformatted text must give the float back exactly.
    EXPECT_TRUE(Fires(after, before, "%INPUT = $INPUT"));
    // The negative value works the same way: the old 220 is not -1, and the new -1 equals the
    // expanded -1.
    EXPECT_TRUE(Fires(before, after, "%OUTPUT = $OUTPUT"));
}

// Each adjacent pair of values is one poll, so fires has one entry fewer than values; a second
// crossing fires again, as with 80 to 81 or 0 to five minutes.
TEST(EvalExpression, SequencesFireOncePerCrossing) {
    const double fiveMinutes = 5.0 / 1440;
    struct {
        const char* expr;
        std::size_t index;
        std::vector<double> values;
        std::vector<bool> fires;
    } cases[] = {
        {"%LOAD > 80", kLoad, {75, 85, 90, 85, 80, 81, 81}, {true, false, false, false, true, false}},
        // 4:59 on battery, 5:00, 5:01, back on mains, 5:00 again.
        {"%ACFTIME >= 0.00347222222222222",
         kAcfTime,
         {299 * kSecond, 300 * kSecond, 301 * kSecond, 0, fiveMinutes, fiveMinutes},
         {true, false, false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        // The threshold 0.00347222222222222 is 300 / 86400 days, so the step from 299 to 300
        // seconds is the edge.
        for (std::size_t i = 0; i + 1 < c.values.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Fires(With(c.index, c.values[i]), With(c.index, c.values[i + 1]), c.expr), c.fires[i]);
        }
    }
}

// Only the time of day is kept: 1.5 gives 12:00 and -0.25 gives 6:00, so negative fractions wrap
// backwards.
TEST(DayFractionToTime, TimeOfDayPart) {
    struct {
        double days;
        // Milliseconds are rounded to the nearest one: 0.0016 s gives 2 ms, and 0.0004 s short of
        // a day rounds up to 0:00:00.000; NaN and infinity give all zeros.
        uint16_t h, m, s, ms;
    } cases[] = {
        {750 * kSecond, 0, 12, 30, 0},  {1.5, 12, 0, 0, 0}, {-0.25, 6, 0, 0, 0},    {1 - 0.0004 * kSecond, 0, 0, 0, 0},
        {0.0016 * kSecond, 0, 0, 0, 2}, {NAN, 0, 0, 0, 0},  {INFINITY, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        const TTimeOfDay t = DayFractionToTime(c.days);
        EXPECT_EQ(t.Hour, c.h);
        EXPECT_EQ(t.Minute, c.m);
        EXPECT_EQ(t.Second, c.s);
        EXPECT_EQ(t.Millisecond, c.ms);
    }
}

TEST(ExpandMacros, FormattedWithTheUsersSeparatorAndTime) {
    const TStatusRec s = Sample();
    const char* all = "$INPUT V, $OUTPUT V, $INFREQ/$OUTFREQ Hz, $LOAD%, $CHARGE%, $ACFTIME";
    TUserLocale comma{",", {}};
    // With no time function the plain H:MM:SS form is used; numbers get one decimal and the
    // locale's separator.
    EXPECT_EQ(ExpandMacros(all, true, s, comma), "230,3 V, -1,0 V, 50,0/50,0 Hz, 85,0%, 85,0%, 0:12:30");

    TUserLocale dot{".", [](const TTimeOfDay& t) {
                        return std::to_string(t.Hour) + "h" + std::to_string(t.Minute) + "m" +
                               std::to_string(t.Second) + "s";
                    }};
    EXPECT_EQ(ExpandMacros(all, true, s, dot), "230.3 V, -1.0 V, 50.0/50.0 Hz, 85.0%, 85.0%, 0h12m30s");

    struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"$LOAD$LOAD", "85,085,0"},      {"$$CHARGE", "$85,0"}, {"$CHARGEX", "85,0X"},
        {"$charge $", "$charge $"},      {"$LOA D", "$LOA D"},  {"", ""},
        {"Заряд $CHARGE", "Заряд 85,0"},
    };
    // A $ with no name after it stays as it is ("$$CHARGE" keeps one $), letters after a full name
    // stay ("$CHARGEX"), and small letters or a broken name are not matched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExpandMacros(c.text, true, s, comma), c.want);
    }
}

TEST(ExpandMacros, UnformattedWithThePoint) {
    // Unformatted values ignore the locale's comma and use the point with up to 15 significant
    // digits; 0.00868055555555556 is 750 / 86400.
    const TStatusRec s = Sample();
    EXPECT_EQ(ExpandMacros("$INPUT $OUTPUT $INFREQ $OUTFREQ $LOAD $CHARGE $ACFTIME", false, s, TUserLocale{",", {}}),
              "230.25 -1 50 49.9599990844727 85 85 0.00868055555555556");
}

TEST(ExpandMacros, InsertedTextIsNotSearchedAgain) {
    // A time format may hold literal text, even a value name.
    TUserLocale odd{",", [](const TTimeOfDay&) { return std::string("$ACFTIME $LOAD"); }};
    // The inserted text is skipped over, so a value name that the time function returns stays
    // literal.
    EXPECT_EQ(ExpandMacros("[$ACFTIME]", true, Sample(), odd), "[$ACFTIME $LOAD]");
    // The platform gave nothing: the plain form stands in.
    TUserLocale failing{",", [](const TTimeOfDay&) { return std::string(); }};
    EXPECT_EQ(ExpandMacros("$ACFTIME", true, Sample(), failing), "0:12:30");
}

TEST(SplitCommandLine, ProgramAndParameters) {
    struct {
        const char* line;
        const char* program;
        const char* params;
    } cases[] = {
        {"", "", ""},
        {"    ", "", ""},
        {"calc", "calc", ""},
        {"notepad.exe c:\\log.txt", "notepad.exe", "c:\\log.txt"},
        {"  a   b  c  ", "a", "b  c"},
        {"\"C:\\Program Files\\Tool\\run.exe\" /s", "C:\\Program Files\\Tool\\run.exe", "/s"},
        {"   \"C:\\My Dir\\x.exe\"   -a  -b   ", "C:\\My Dir\\x.exe", "-a  -b"},
        {"\"C:\\My Dir\\x.exe\"/s", "C:\\My Dir\\x.exe", "/s"},
        {"\"C:\\My Dir\\x.exe -a", "C:\\My Dir\\x.exe -a", ""},
        {"\"  padded  \" x", "padded", "x"},
        {"\"\" x", "", "x"},
        {"cmd \"a b\" c", "cmd", "\"a b\" c"},
    };
    // Each case starts from "old" to show that both outputs are overwritten, even for an empty
    // line.
    for (const auto& c : cases) {
        // From the cases: a quoted program loses the blanks inside its quotes, an unclosed quote
        // takes the rest of the line as the program, parameters are trimmed at both ends but keep
        // inner runs, and a quote directly followed by /s still splits there.
        SCOPED_TRACE(c.line);
        std::string program = "old", params = "old";
        SplitCommandLine(c.line, program, params);
        EXPECT_EQ(program, c.program);
        EXPECT_EQ(params, c.params);
    }
}

TEST(HexTextToBytes, PairsOfDigitsWithBlanksRemoved) {
    struct {
        const char* text;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"", {}, true},
        {"   ", {}, true},
        {"0A 1b", {0x0A, 0x1B}, true},
        {"ffFF", {0xFF, 0xFF}, true},
        {"123", {0x12}, true},
        {"1b 2C 3", {0x1B, 0x2C}, true},
        {" 0 1 0 0 ", {0x01, 0x00}, true},
        {"12G", {0x12}, true},  // the odd last character is never read
        {"0G12", {0x00, 0x00}, false},
        {"12 0G 34", {0x12, 0x00, 0x00}, false},
        {"\t12", {0x00}, false},  // only the space is a blank
    };
    // Only spaces are removed before the text is read in pairs, so a tab counts as a digit; an odd
    // last character is never read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The 0xEE fill shows the old contents are fully replaced: the output gets one byte per
        // pair, and from the first bad pair on the bytes stay 0 and false is returned, so "12 0G
        // 34" gives 12 00 00.
        std::vector<uint8_t> bytes = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(HexTextToBytes(c.text, bytes), c.ok);
        EXPECT_EQ(bytes, c.bytes);
    }
}

}  // namespace

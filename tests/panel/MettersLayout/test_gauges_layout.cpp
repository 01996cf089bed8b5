// Gauge geometry, checked against worked examples of the
// panel's own gauge sizes (100 x 50 pointer, 147 x 50 reeds).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "panel/MettersLayout.h"

// Found by the framework beside the types.
void PrintTo(const TPoint& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }
void PrintTo(const TRect& r, std::ostream* os) {
    *os << "(" << r.Left << ", " << r.Top << ")-(" << r.Right << ", " << r.Bottom << ")";
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ArcLayout, VoltageGaugeArcTicksAndPointer) {
    const TArcLayout g(100, 50);
    EXPECT_EQ(g.Cx, 50);
    EXPECT_EQ(g.Rx, 50);
    EXPECT_EQ(g.Ry, 45);
    EXPECT_EQ(g.M, 2);

    const auto chords = g.Chords();
    ASSERT_EQ(chords.size(), 40u);
    EXPECT_EQ(chords.front().A, (TPoint{96, 32}));
    EXPECT_EQ(chords.front().B, (TPoint{94, 30}));
    EXPECT_EQ(chords.back().A, (TPoint{4, 32}));
    EXPECT_EQ(chords.back().B, (TPoint{3, 34}));

    const auto ticks = g.Ticks(5, 0, 300);
    const struct {
        double value;
        TPoint outer, inner;
    } expected[] = {
        {300, {96, 32}, {91, 34}}, {240, {82, 15}, {79, 19}}, {180, {61, 6}, {60, 10}},
        {120, {38, 6}, {39, 10}},  {60, {17, 15}, {20, 19}},  {0, {3, 32}, {8, 34}},
    };
    ASSERT_EQ(ticks.size(), std::size(expected));
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ticks[i].Value, expected[i].value, 1e-9);
        EXPECT_EQ(ticks[i].Line.A, expected[i].outer);
        EXPECT_EQ(ticks[i].Line.B, expected[i].inner);
    }

    // Beyond the scale the pointer rests at its ends; NaN at Min.
    const struct {
        double value;
        TPoint tip;
    } tips[] = {
        {60, {15, 14}}, {220, {77, 9}},  {400, {98, 31}}, {-10, {1, 31}},
        {0, {1, 31}},   {300, {98, 31}}, {150, {50, 2}},  {kNaN, {1, 31}},
    };
    for (const auto& t : tips) {
        SCOPED_TRACE(t.value);
        EXPECT_EQ(g.Tip(0, 300, t.value), t.tip);
    }
    EXPECT_EQ(g.Foot(), (TPoint{50, 48}));
}

TEST(ArcLayout, EveryLabelCountEndsWithMinAtTheLeftEnd) {
    // Summing the angle step passes the end angle by a rounding error for
    // many counts (9, 12, 13, ...); the label of Min must not be lost.
    const TArcLayout g(100, 50);
    for (int n = 1; n <= 60; ++n) {
        SCOPED_TRACE(n);
        const auto ticks = g.Ticks(n, 0, 300);
        ASSERT_EQ(ticks.size(), static_cast<std::size_t>(n) + 1);
        EXPECT_EQ(ticks.front().Line.A, (TPoint{96, 32}));
        EXPECT_EQ(ticks.back().Line.A, (TPoint{3, 32}));
        EXPECT_NEAR(ticks.back().Value, 0, 1e-9);
    }
    EXPECT_TRUE(g.Ticks(0, 0, 300).empty());
}

TEST(ArcLayout, DegenerateSizesStayDefined) {
    EXPECT_TRUE(TArcLayout(0, 50).Chords().empty());
    EXPECT_EQ(TArcLayout(1, 1).Chords().size(), 1u);
    // An infinite scale gives no number to truncate: pinned, not undefined.
    const TPoint tip = TArcLayout(100, 50).Tip(-std::numeric_limits<double>::infinity(), 0, 5);
    EXPECT_GE(tip.X, -(1 << 30));
}

TEST(ReedLayout, FrequencyGaugeBarAndTicks) {
    const TReedLayout g(147, 50);
    EXPECT_EQ(g.Mx, 7);
    EXPECT_EQ(g.My, 5);
    EXPECT_EQ(g.Span, 133);
    EXPECT_EQ(g.Bar(), (TRect{3, 20, 143, 35}));

    const auto ticks = g.Ticks(10, 45, 65);
    ASSERT_EQ(ticks.size(), 11u);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ticks[i].X, 7 + 13 * static_cast<int>(i));
        EXPECT_EQ(ticks[i].Top, 35);
        EXPECT_EQ(ticks[i].Bottom, 40);
        EXPECT_NEAR(ticks[i].Value, 45 + 2.0 * static_cast<double>(i), 1e-9);
    }
    // Less than one pixel per division: the loop has no step and ends.
    EXPECT_TRUE(TReedLayout(20, 50).Ticks(30, 0, 1).empty());
    EXPECT_TRUE(g.Ticks(0, 45, 65).empty());
}

// On the panel's gauge (ticks 13 pixels apart from x 7), with labels of one
// width: all drawn while two pixels stay between them, else thinned from the
// left; a label that would touch the last one drawn is left out.
TEST(ReedLayout, LabelsThinnedRatherThanRunTogether) {
    const auto ticks = TReedLayout(147, 50).Ticks(10, 45, 55);
    ASSERT_EQ(ticks.size(), 11u);
    const struct {
        int width;
        std::vector<int> drawn;
    } cases[] = {
        {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {12, {0, 2, 4, 6, 8, 10}},
        {24, {0, 2, 4, 6, 8, 10}},
        {25, {0, 3, 6, 9}},
        {200, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const std::vector<bool> shown = TReedLayout::SpacedLabels(ticks, std::vector<int>(ticks.size(), c.width), 2);
        std::vector<int> drawn;
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i]) drawn.push_back(static_cast<int>(i));
        EXPECT_EQ(drawn, c.drawn);
    }
    // Widths that differ: a narrow one after a wide one still keeps clear;
    // ticks without a width have no label.
    std::vector<bool> expected(11, false);
    expected[0] = expected[2] = true;
    EXPECT_EQ(TReedLayout::SpacedLabels(ticks, {20, 4, 4, 20}, 2), expected);
}

// Reed lengths on the 147 x 50 gauge, 45..65: 12 full, 6 half, 3 quarter, 1 flat.
int Length(const TRect& r) { return r.Bottom - r.Top; }

TEST(ReedLayout, TallestReedAtTheValue) {
    const TReedLayout g(147, 50);
    const auto reeds = g.Reeds(45, 65, 50);
    ASSERT_EQ(reeds.size(), 21u);
    EXPECT_EQ(reeds[5], (TRect{36, 21, 42, 33}));  // 50 Hz
    EXPECT_EQ(reeds[4], (TRect{30, 24, 35, 30}));  // 49 Hz
    EXPECT_EQ(reeds[6], (TRect{43, 24, 49, 30}));  // 51 Hz
    for (int i : {3, 7}) EXPECT_EQ(std::make_pair(reeds[i].Top, reeds[i].Bottom), std::make_pair(26, 29)) << i;
    for (int i : {0, 1, 2, 8, 12, 20})
        EXPECT_EQ(std::make_pair(reeds[i].Top, reeds[i].Bottom), std::make_pair(27, 28)) << i;

    // Half way between two reeds neither is within half a step.
    const auto between = g.Reeds(45, 65, 49.5);
    std::vector<int> lengths;
    for (int i = 2; i <= 7; ++i) lengths.push_back(Length(between[i]));
    EXPECT_EQ(lengths, (std::vector<int>{1, 3, 6, 6, 3, 1}));

    // Outside the scale only the end reeds near it rise, or none.
    EXPECT_EQ(Length(g.Reeds(45, 65, 45).front()), 12);
    EXPECT_EQ(Length(g.Reeds(45, 65, 65).back()), 12);
    EXPECT_EQ(Length(g.Reeds(45, 65, 44.4).front()), 6);
    for (double v : {30.0, 70.0, kNaN})
        for (const TRect& r : g.Reeds(45, 65, v)) EXPECT_EQ(Length(r), 1) << v;
}

TEST(ReedLayout, ReedCountFollowsTheRangeParity) {
    const TReedLayout g(147, 50);
    const struct {
        double min, max;
        std::size_t reeds;
    } cases[] = {
        {45, 56, 22},
        {45, 55, 21},
        {45, 65, 21},
        {215, 225, 21},
        {45, 50, 22},
        // Summed steps pass the end here: the reed of Max must stay.
        {0, 0.3, 21},
        // A step too small to advance must not hang.
        {0, 1e-320, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max);
        const auto reeds = g.Reeds(c.min, c.max, c.min);
        EXPECT_EQ(reeds.size(), c.reeds);
    }
    // The last reed ends at the right end of the bar on the panel's range.
    EXPECT_EQ(g.Reeds(45, 65, 50).back().Right, 142);
}

TEST(Trunc, TowardsZeroAndPinned) {
    EXPECT_EQ(Trunc(1.9), 1);
    EXPECT_EQ(Trunc(-1.9), -1);
    EXPECT_EQ(Trunc(kNaN), 0);
    EXPECT_EQ(Trunc(1e300), 1 << 30);
    EXPECT_EQ(Trunc(-std::numeric_limits<double>::infinity()), -(1 << 30));
}

}  // namespace

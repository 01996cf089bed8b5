// The diagram's points from statistics records, the stretch's ends, and the
// start day as the date field holds it.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "panel/UPS_DiagSeries.h"

namespace {

// Record k (from 1) carries k in every value, 1000 + k in the load.
std::vector<TStatRec> Records(int n, double start = 46000, double step = 1.0 / 1440) {
    std::vector<TStatRec> v(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
        TStatRec& r = v[static_cast<std::size_t>(k - 1)];
        r.FTime = start + (k - 1) * step;
        r.FStatus.FInpVoltage = r.FStatus.FOutVoltage = r.FStatus.FInFrequency = r.FStatus.FOutFrequency =
            r.FStatus.FCharge = static_cast<float>(k);
        r.FStatus.FLoad = static_cast<float>(1000 + k);
    }
    return v;
}

const TSeriesFlags AllVisible{true, true, true, true, true, true};

}  // namespace

TEST(DiagSeries, RecordsSplitEvenlyOverAtMostCountPoints) {
    struct Case {
        int n;
        std::size_t points;
        std::vector<int> firstTaken;
    };
    for (const Case& c : {Case{40, 40, {1, 1, 1}}, Case{250, 100, {3, 2, 3, 2}}, Case{100, 100, {1, 1, 1}},
                          Case{101, 100, {2, 1, 1}}, Case{1, 1, {1}}}) {
        SCOPED_TRACE(c.n);
        const TDiagPoints p = AveragePoints(Records(c.n), 100, AllVisible);
        ASSERT_EQ(p.Points.size(), c.points);
        ASSERT_EQ(p.Taken.size(), c.points);
        EXPECT_EQ(std::vector<int>(p.Taken.begin(), p.Taken.begin() + static_cast<long>(c.firstTaken.size())),
                  c.firstTaken);
        // Every record is used once, the last point ends at the last record.
        EXPECT_EQ(std::accumulate(p.Taken.begin(), p.Taken.end(), 0), c.n);
        // Each point is the average of its records, in every series.
        int used = 0;
        for (std::size_t i = 0; i < p.Points.size(); ++i) {
            const int m = p.Taken[i];
            const double mean = used + (m + 1) / 2.0;  // of the record numbers used+1 .. used+m
            EXPECT_DOUBLE_EQ(p.Points[i][0], mean);
            EXPECT_DOUBLE_EQ(p.Points[i][5], mean);
            EXPECT_DOUBLE_EQ(p.Points[i][4], 1000 + mean);
            used += m;
        }
    }
    // 250 records: the used count reaches 3, 5, 8, 10, ... 250.
    const TDiagPoints p = AveragePoints(Records(250), 100, AllVisible);
    std::vector<int> used;
    int c = 0;
    for (int m : p.Taken) used.push_back(c += m);
    EXPECT_EQ(std::vector<int>(used.begin(), used.begin() + 4), std::vector<int>({3, 5, 8, 10}));
    EXPECT_EQ(used.back(), 250);
}

TEST(DiagSeries, HiddenSeriesStayAtZeroAndTheTopComesFromTheVisibleOnes) {
    const TSeriesFlags onlyLoad{false, false, false, false, true, false};
    const TDiagPoints p = AveragePoints(Records(10), 100, onlyLoad);
    for (const auto& point : p.Points)
        for (int s : {0, 1, 2, 3, 5}) EXPECT_EQ(point[s], 0.0);
    EXPECT_DOUBLE_EQ(VisibleTop(p, onlyLoad), 1010);
    EXPECT_EQ(VisibleTop(AveragePoints(Records(10), 100, TSeriesFlags{}), TSeriesFlags{}), 0.0);
    EXPECT_TRUE(AveragePoints({}, 100, AllVisible).Points.empty());
}

TEST(DiagSeries, TheStretchKeepsBothEndsAndNothingBeyond) {
    const double start = 46000.5, width = DiagWidths[3];
    const double ms = 1.0 / 86400000;
    EXPECT_FALSE(InStretch(start - ms, start, width));
    EXPECT_TRUE(InStretch(start, start, width));
    EXPECT_TRUE(InStretch(start + width, start, width));
    EXPECT_FALSE(InStretch(start + width + ms, start, width));
    EXPECT_FALSE(InStretch(NAN, start, width));
}

// A damaged record's infinite load or missing voltage is left out of its
// point; the other records of the point still make its average, and the
// axis top comes from what is left.
TEST(DiagSeries, ValuesThatAreNoNumbersAreLeftOutOfTheirPoint) {
    std::vector<TStatRec> v = Records(6);
    v[0].FStatus.FLoad = INFINITY;
    v[1].FStatus.FInpVoltage = NAN;
    v[4].FStatus.FInpVoltage = v[5].FStatus.FInpVoltage = -INFINITY;
    // Three points of two records: 1-2, 3-4, 5-6.
    const TDiagPoints p = AveragePoints(v, 3, AllVisible);
    ASSERT_EQ(p.Points.size(), 3u);
    EXPECT_EQ(p.Taken, (std::vector<int>{2, 2, 2}));
    EXPECT_DOUBLE_EQ(p.Points[0][4], 1002) << "the finite load of the point";
    EXPECT_DOUBLE_EQ(p.Points[0][0], 1) << "the finite voltage of the point";
    EXPECT_DOUBLE_EQ(p.Points[0][1], 1.5) << "the other series of the same records";
    EXPECT_DOUBLE_EQ(p.Points[1][0], 3.5);
    EXPECT_EQ(p.Points[2][0], 0) << "no finite voltage in the point";
    EXPECT_DOUBLE_EQ(p.Points[2][4], 1005.5);
    EXPECT_DOUBLE_EQ(VisibleTop(p, AllVisible), 1005.5);

    TDiagPoints damaged = p;
    damaged.Points[1][4] = INFINITY;
    EXPECT_DOUBLE_EQ(VisibleTop(damaged, AllVisible), 1005.5);
}

TEST(DiagSeries, TheDateFieldFollowsTheOrderAndSeparatorOfThePattern) {
    const TDateTime day = EncodeDate(2026, 3, 5);
    EXPECT_EQ(FieldDateText(day, "dd.MM.yyyy"), "05.03.26");
    EXPECT_EQ(FieldDateText(day, "M/d/yyyy"), "03/05/26");
    EXPECT_EQ(FieldDateText(day, "yyyy-MM-dd"), "26-03-05");
    EXPECT_EQ(FieldDateText(EncodeDate(2000, 12, 31), "d.M.yy"), "31.12.00");
}

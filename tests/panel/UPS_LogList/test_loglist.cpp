// The log page's rows without the window: newest on top, the filter, the
// separators between runs, and rows kept in blocks past their boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/SysUtils.h"
#include "panel/UPS_LogList.h"
#include "tests/common/RecordTestUtil.h"

namespace {

TLogRec Rec(TLogKind kind, int n) { return LogRec(kind, std::to_string(n)); }

}  // namespace

TEST(LogList, RowsComeNewestFirstAcrossBlocks) {
    TLogList list;
    EXPECT_FALSE(list.Add(Rec(lkSeparator, 0), 0)) << "never first";
    // Runs of 100 records, each ended by two separators (one row).
    int shown = 0;
    for (int k = 1; k <= 10000; ++k) {
        EXPECT_TRUE(list.Add(Rec(k % 2 ? lkInfo : lkError, k), 0));
        ++shown;
        if (k % 100 == 0) {
            EXPECT_TRUE(list.Add(Rec(lkSeparator, 0), 0));
            EXPECT_FALSE(list.Add(Rec(lkSeparator, 0), 0)) << "never twice in a row";
            ++shown;
        }
    }
    ASSERT_EQ(list.Count(), static_cast<std::size_t>(shown));
    EXPECT_TRUE(list.TopIsSeparator());
    // Row r from the top: the separators stand above records 100, 200, ...
    for (std::size_t row = 1; row < list.Count(); ++row) {
        const TLogRec& r = list.Row(row);
        const int k = 10001 - static_cast<int>(row) + static_cast<int>(row / 101);
        if (row % 101 == 0) {
            EXPECT_EQ(r.FKind, lkSeparator) << row;
        } else {
            ASSERT_EQ(r.FText.Str(), std::to_string(k)) << row;
        }
    }
    EXPECT_THROW(list.Row(list.Count()), ERangeError);

    // A filter lets its kind and the separators through; cleared, nothing is left.
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_FALSE(list.Add(Rec(lkInfo, 1), lkError));
    EXPECT_FALSE(list.Add(Rec(lkSeparator, 0), lkError)) << "the list is still empty";
    EXPECT_TRUE(list.Add(Rec(lkError, 2), lkError));
    EXPECT_TRUE(list.Add(Rec(lkSeparator, 0), lkError));
    EXPECT_EQ(list.Row(1).FText.Str(), "2");
}

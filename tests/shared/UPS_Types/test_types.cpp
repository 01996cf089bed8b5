#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/UPS_Types.h"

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

#include <gtest/gtest.h>

#include "base/Classes.h"
#include "base/SysUtils.h"

namespace {
struct Counter : TObject {
    int hits = 0;
    void Hit(TObject*) { ++hits; }
    void Other(TObject*) { hits += 10; }
};
}  // namespace

TEST(Events, SameCodeIgnoresTheObject) {
    Counter a, b;
    auto ea = TNotifyEvent::Of<&Counter::Hit>(&a);
    auto eb = TNotifyEvent::Of<&Counter::Hit>(&b);
    auto eo = TNotifyEvent::Of<&Counter::Other>(&a);
    EXPECT_TRUE(ea.SameCode(eb));
    EXPECT_FALSE(ea == eb);
    EXPECT_FALSE(ea.SameCode(eo));
    ea(nullptr);
    eo(nullptr);
    EXPECT_EQ(a.hits, 11);
    EXPECT_FALSE(TNotifyEvent());
}

TEST(Checked, ArithmeticStopsInsteadOfWrapping) {
    EXPECT_THROW(CheckedAdd<uint32_t>(0xFFFFFFFFu, 1u), EIntOverflow);
    EXPECT_EQ(CheckedAdd<uint32_t>(0xFFFFFFFEu, 1u), 0xFFFFFFFFu);
    EXPECT_THROW(CheckedSub<uint16_t>(0, 1), EIntOverflow);
    EXPECT_THROW(CheckedCast<uint16_t>(70000), ERangeError);
    EXPECT_THROW(CheckedCast<uint16_t>(-1), ERangeError);
    EXPECT_EQ(CheckedCast<uint16_t>(65535), 65535);
    EXPECT_THROW(CheckedIndex(3, 3), ERangeError);
    EXPECT_THROW(CheckedIndex(-1, 3), ERangeError);
    EXPECT_EQ(CheckedIndex(2, 3), 2u);
}

#include <gtest/gtest.h>

#include "base/Classes.h"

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

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/Owner.h"

namespace {

// Every release, as "<kind's tag>:<handle>", in order.
std::vector<std::string> gFreed;

// A kind with two values that are no handle, as the platform's kernel
// handles have, and a tag of its own like the window of a device context.
struct TFakeKind {
    using THandle = int;
    std::string Tag = "-";
    static int None() { return -1; }
    static bool Valid(int Handle) { return Handle > 0; }
    void Free(int Handle) const { gFreed.push_back(Tag + ":" + std::to_string(Handle)); }
};
using TFake = TOwner<TFakeKind>;

class Owner : public ::testing::Test {
protected:
    void SetUp() override { gFreed.clear(); }
};

}  // namespace

TEST_F(Owner, LetsEachHandleGoOnceWhateverTheWayOut) {
    {
        TFake a(1, {"a"});
        TFake b(2, {"b"});
        a.Reset(3);  // the old one goes now, the new one with the owner
        EXPECT_EQ(gFreed, (std::vector<std::string>{"a:1"}));
        b = std::move(a);  // b's own goes, a's moves over with its tag
        EXPECT_EQ(gFreed, (std::vector<std::string>{"a:1", "b:2"}));
        EXPECT_FALSE(a.Valid());
        EXPECT_EQ(a.Get(), -1);
        TFake c(std::move(b));
        EXPECT_EQ(c.Get(), 3);
        EXPECT_FALSE(b.Valid());
        c.Reset(3);  // given what it holds, it keeps it
        EXPECT_EQ(gFreed.size(), 2u);
    }
    EXPECT_EQ(gFreed, (std::vector<std::string>{"a:1", "b:2", "a:3"}));
}

TEST_F(Owner, ReleaseAndReceiveHandOverWithoutLettingGo) {
    TFake a(4);
    EXPECT_EQ(a.Release(), 4);
    EXPECT_FALSE(a.Valid());
    TFake b(5);
    int* out = b.Receive();  // what it held goes before the call fills it
    EXPECT_EQ(gFreed, (std::vector<std::string>{"-:5"}));
    EXPECT_EQ(*out, -1);
    *out = 6;
    EXPECT_TRUE(b.Valid());
    b = TFake();
    EXPECT_EQ(gFreed, (std::vector<std::string>{"-:5", "-:6"}));
}

TEST_F(Owner, NothingIsLetGoThatIsNoHandleOrStillHeld) {
    {
        TFake none;
        TFake zero(0);
        TFake minus(-1);
        EXPECT_FALSE(none.Valid() || zero.Valid() || minus.Valid());
        zero.Reset(-1);
        minus = std::move(zero);
        TFake self(7);
        TFake& alias = self;
        self = std::move(alias);  // a move onto itself keeps the handle
        EXPECT_EQ(self.Get(), 7);
        self.Release();
    }
    EXPECT_TRUE(gFreed.empty());
}

TEST(ScopeGuard, RunsOnEveryWayOutUnlessDismissed) {
    int runs = 0;
    {
        TScopeGuard guard([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    try {
        TScopeGuard guard([&] { ++runs; });
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(runs, 2);
    {
        TScopeGuard guard([&] { ++runs; });
        guard.Dismiss();
    }
    EXPECT_EQ(runs, 2);
}

namespace {

// An object with two interfaces (identified 1 and 2) that counts the
// references held on each; asked for any other, it fails as the protocol says.
// A call through an interface nobody holds a reference on is counted too.
struct TFakeObject;
struct TFakeInterface {
    TFakeObject* Object;
    int Id;
    int Refs = 0;
    long QueryInterface(int Wanted, void** Out);
    unsigned long Release() { return static_cast<unsigned long>(--Refs); }
};
struct TFakeObject {
    TFakeInterface First{this, 1}, Second{this, 2};
    int CallsUnheld = 0;
    int Refs() const { return First.Refs + Second.Refs; }
    // As the platform's object-making call hands an interface out.
    long Make(int Wanted, void** Out) {
        TFakeInterface* given = Wanted == 1 ? &First : Wanted == 2 ? &Second : nullptr;
        *Out = given;
        if (!given) return -1;
        ++given->Refs;
        return 0;
    }
};
long TFakeInterface::QueryInterface(int Wanted, void** Out) {
    if (Refs <= 0) ++Object->CallsUnheld;
    return Object->Make(Wanted, Out);
}

}  // namespace

TEST(Interface, EachReferenceGoesBackOnceAndQueriesFillTheirOwner) {
    TFakeObject object;
    {
        TInterface<TFakeInterface> first;
        ASSERT_EQ(object.Make(1, first.ReceiveVoid()), 0);
        EXPECT_EQ(first->Id, 1);
        TInterface<TFakeInterface> second;
        EXPECT_TRUE(first.Query(2, second));
        EXPECT_EQ(second.Get(), &object.Second);
        EXPECT_TRUE(second.Query(1, second));  // asked of itself: its reference goes only after the call
        EXPECT_EQ(second->Id, 1);
        EXPECT_EQ(object.Second.Refs, 0);
        EXPECT_EQ(object.Refs(), 2);
        EXPECT_FALSE(first.Query(3, second));  // no such interface: what it held goes, nothing comes
        EXPECT_FALSE(second.Valid());
        EXPECT_EQ(object.Refs(), 1);
        EXPECT_FALSE(second.Query(1, first));  // an empty owner asks nobody
        EXPECT_FALSE(first.Valid());
        EXPECT_EQ(object.Refs(), 0);
        ASSERT_EQ(object.Make(2, second.ReceiveVoid()), 0);  // goes with the owner
    }
    EXPECT_EQ(object.First.Refs, 0);
    EXPECT_EQ(object.Second.Refs, 0);
    EXPECT_EQ(object.CallsUnheld, 0);
}

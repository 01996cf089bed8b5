// The receive FIFO of the transport: whole steps up and down, and misuse.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "base/SysUtils.h"
#include "monitor/UPS_RxFifo.h"

namespace {

std::vector<uint8_t> Counting(uint32_t n, uint8_t from = 0) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

// Appends one byte as the transport does for each input report.
void Receive(TRxFifo& f, uint8_t b) {
    f.Reserve(1);
    f.Append(&b, 1);
}

}  // namespace

TEST(RxFifo, GrowsByWholeStepsAndShrinksBackAfterReads) {
    TRxFifo f;
    EXPECT_EQ(f.Capacity(), 0u);
    Receive(f, 0);
    EXPECT_EQ(f.Capacity(), 256u) << "the first byte";
    for (uint32_t i = 1; i < 256; ++i) Receive(f, static_cast<uint8_t>(i));
    EXPECT_EQ(f.Capacity(), 256u) << "256 bytes fit";
    Receive(f, 0xAA);
    EXPECT_EQ(f.Capacity(), 512u) << "the 257th";
    EXPECT_EQ(f.Count(), 257u);

    // Reads come back in order; the shrink follows only when more than a
    // whole step is free.
    std::vector<uint8_t> got(1);
    f.Take(got.data(), 1);
    f.Reserve(0);
    EXPECT_EQ(f.Capacity(), 512u) << "256 waiting: exactly one step free";
    f.Take(got.data(), 1);
    f.Reserve(0);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(f.Capacity(), 256u) << "255 waiting";
    got.resize(255);
    f.Take(got.data(), 255);
    f.Reserve(0);
    EXPECT_EQ(got.front(), 2);
    EXPECT_EQ(got.back(), 0xAA);
    EXPECT_EQ(f.Count(), 0u);
    EXPECT_EQ(f.Capacity(), 256u) << "never below one step once grown";
}

TEST(RxFifo, ReserveAsksForTheStepAboveTheNeed) {
    struct Case {
        uint32_t waiting, n, capacity;
    };
    // A need that is itself a multiple of the step gets a whole step more.
    const Case cases[] = {{0, 1, 256}, {0, 255, 256}, {0, 256, 512}, {0, 257, 512}, {100, 412, 768}, {0, 1000, 1024}};
    for (const Case& c : cases) {
        TRxFifo f;
        if (c.waiting) {
            f.Reserve(c.waiting);
            const auto bytes = Counting(c.waiting);
            f.Append(bytes.data(), c.waiting);
        }
        f.Reserve(c.n);
        EXPECT_EQ(f.Capacity(), c.capacity) << c.waiting << "+" << c.n;
        EXPECT_EQ(f.Count(), c.waiting);
    }
}

TEST(RxFifo, MisuseStopsWithAnErrorAndChangesNothing) {
    TRxFifo f;
    Receive(f, 7);
    const auto big = Counting(256);
    EXPECT_THROW(f.Append(big.data(), 256), ERangeError) << "255 free";
    uint8_t two[2];
    EXPECT_THROW(f.Take(two, 2), ERangeError);
    EXPECT_THROW(f.Reserve(0xFFFFFFFFu), EIntOverflow);
    EXPECT_EQ(f.Count(), 1u);
    EXPECT_EQ(f.Capacity(), 256u);
    f.Take(two, 1);
    EXPECT_EQ(two[0], 7);
    f.Clear();
    EXPECT_EQ(f.Capacity(), 0u);
}

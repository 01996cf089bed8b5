// Status and rating decoding: the expected values are worked out here from
// the conversion formulas with the packet's numbers filled in (in long double,
// rounded to float where the decoder stores or rounds), never by asking the
// decoder. Float fields are compared exactly: a lost intermediate rounding or
// a formula evaluated in double instead of extended shows up as a wrong bit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "monitor/UPS_Decode.h"

namespace {

using Ext = long double;
// Rounds an extended value to float once, at exactly the points where the decoder stores or
// rounds. For example, S(110 * 2.2L - 24) gives 218.0f, the input voltage that
// FirstFamily220VoltsOnMains expects for byte 2 = 110.
float S(Ext v) { return static_cast<float>(v); }
// Widens a float constant back to long double without changing it. Expected values then use the
// float the decoder holds (1.89f, 0.9f and so on), not the decimal written in the source.
Ext X(float v) { return v; }
// Squares in extended precision, so the expected output-voltage formulas keep the decoder's
// intermediate width.
Ext Sq(Ext v) { return v * v; }

// State bits of byte 9.
constexpr uint8_t kBattery = 0x01, kBoost = 0x18, kBuck = 0x08;

// The bytes a case sets; the family picks bytes 5 and 11.
struct Pk {
    // Every byte defaults to zero, so a case names only the bytes it needs. C++20 designated
    // initializers must follow declaration order, which is why the cases write .fam, .b12, .b9,
    // .b10, .b0 … in this odd order.
    uint8_t fam = 0, b12 = 0, b9 = 0, b10 = 0, b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b6 = 0, b15 = 0;
};

// Lays out the 16-byte packet: bytes 0–4 from b0–b4, byte 5 the identifier, byte 6 b6, byte 9 b9,
// byte 10 b10, byte 11 the letter, byte 12 b12 and byte 15 b15. fam must be 0–3 because it indexes
// the two four-entry tables directly.
std::array<uint8_t, 16> Bytes(const Pk& k) {
    // Identifier and letter pairs for fam 1–3 follow the ModelFamily cases: 0x01 with 'B', 0x02
    // with 'K', and 0xFF, which wins over any letter.
    static constexpr uint8_t id[4] = {0x20, 0x01, 0x02, 0xFF};
    static constexpr uint8_t letter[4] = {'X', 'B', 'K', 0};
    // The unused bytes 7, 8, 13 and 14 hold noise: the decoder must not read them.
    return {k.b0, k.b1, k.b2,  k.b3,          k.b4,  id[k.fam], k.b6, 0xA5,
            0x5A, k.b9, k.b10, letter[k.fam], k.b12, 0xC3,      0x3C, k.b15};
}

// What the caller's record held before: the decoder must leave these alone.
constexpr float kOldOut = 777.25f;
// Both values are exact in float and double alike, so the equality checks in DecodeBytes do not
// depend on the field types. The decoder must leave both fields as they were.
constexpr double kBattStart = 0.25, kBattTime = 0.125;

// TStatusRec is packed: the checks read its fields by value through this copy.
struct Status {
    // Holds ordinary members, so CheckField can take a pointer to member and EXPECT_EQ can bind
    // its references to them.
    float FInpVoltage, FOutVoltage, FInFrequency, FOutFrequency, FLoad, FCharge;
    TStatusFlags FFlags;
};

// Fills every output with a marker before decoding (555.5 or 777.25, and all flag bits set). A
// field the decoder forgot to write then shows the marker instead of a plausible zero. Only family
// 0's output voltage is expected to keep kOldOut.
Status DecodeBytes(const uint8_t* p) {
    TStatusRec s;
    s.FInpVoltage = s.FInFrequency = s.FOutFrequency = s.FLoad = s.FCharge = 555.5f;
    s.FOutVoltage = kOldOut;
    s.FFlags = 0xFFFF;
    s.FBattStart = kBattStart;
    s.FBattTime = kBattTime;
    DecodeStatus(p, s);
    // The battery fields are copied out before comparing, for the same packed-record reason as
    // Status.
    const double battStart = s.FBattStart, battTime = s.FBattTime;
    EXPECT_EQ(battStart, kBattStart);
    EXPECT_EQ(battTime, kBattTime);
    return {s.FInpVoltage, s.FOutVoltage, s.FInFrequency, s.FOutFrequency, s.FLoad, s.FCharge, s.FFlags};
}
Status Decode(const Pk& k) { return DecodeBytes(Bytes(k).data()); }

// want is the exact extended result; CheckField rounds it to float once.
struct FieldCase {
    const char* what;
    Pk k;
    Ext want;
};

// Runs each case through the whole decoder and compares one field bit for bit. Every other field
// is left unchecked here.
void CheckField(const std::vector<FieldCase>& cases, float Status::*field) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(c.k).*field, S(c.want));
    }
}

// Identifier 255 gives family 3 whatever the letter. Otherwise only the letter decides, and case
// matters: 'B' gives 1, 'K' gives 2, and lowercase or any other letter gives 0. The swapped pair
// 0x42/0x4B shows that the identifier byte's value is not read as a letter.
TEST(ModelFamily, IdentifierFirstThenLetter) {
    struct {
        uint8_t id, letter, fam;
    } cases[] = {
        {0, 0, 0},   {1, 'B', 1},   {200, 'K', 2}, {255, 'B', 3},   {255, 'K', 3},
        {255, 0, 3}, {254, 'b', 0}, {254, 'k', 0}, {0x42, 0x4B, 2}, {0x4B, 0x42, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.id) << "/" << int(c.letter));
        EXPECT_EQ(ModelFamily(c.id, c.letter), c.fam);
    }
}

// Byte 9: 0x01 mains failure, 0x02 low battery, 0x20 overload, 0x80 shutdown display. Bit 0x08
// means regulation, and 0x10 picks boost over buck, so 0x10 alone sets nothing. In byte 10, bits
// 0x01–0x40 map one to one. Bits 0x04 and 0x40 of byte 9 and 0x80 of byte 10 are dropped.
TEST(DecodeStatus, StateBits) {
    using F = TStatusFlag;
    // Builds the expected mask from flag names through FlagBit, so the test does not hard-code bit
    // positions of TStatusFlags.
    auto bits = [](std::initializer_list<F> fs) {
        TStatusFlags r = 0;
        for (F f : fs) r |= FlagBit(f);
        return r;
    };
    struct {
        uint8_t b9, b10;
        TStatusFlags want;
    } cases[] = {
        {0x00, 0x00, 0},
        {0x01, 0x00, bits({sfACFail})},
        {0x02, 0x00, bits({sfBattLow})},
        {0x08, 0x00, bits({sfAVR, sfBack})},
        {0x18, 0x00, bits({sfAVR, sfBoost})},
        {0x10, 0x00, 0},  // direction without regulation
        {0x20, 0x00, bits({sfOverload})},
        {0x80, 0x00, bits({sfShutdownDisplay})},
        {0x44, 0x80, 0},  // ignored bits
        {0x00, 0x01, bits({sfFail})},
        {0x00, 0x02, bits({sfBedBatt})},
        {0x00, 0x04, bits({sfTest})},
        {0x00, 0x08, bits({sfBeepOff})},
        {0x00, 0x10, bits({sfOffCountdown})},
        {0x00, 0x20, bits({sfSchedule})},
        {0x00, 0x40, bits({sfGreenOff})},
        {0xFF, 0xFF,
         bits({sfACFail, sfBattLow, sfAVR, sfBoost, sfOverload, sfShutdownDisplay, sfFail, sfBedBatt, sfTest, sfBeepOff,
               sfOffCountdown, sfSchedule, sfGreenOff})},
        {0xEF, 0xFF,
         bits({sfACFail, sfBattLow, sfAVR, sfBack, sfOverload, sfShutdownDisplay, sfFail, sfBedBatt, sfTest, sfBeepOff,
               sfOffCountdown, sfSchedule, sfGreenOff})},
    };
    // Repeated for all four families: the flag mapping must not depend on the family.
    for (int fam = 0; fam < 4; ++fam)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "family " << fam << " b9=" << int(c.b9) << " b10=" << int(c.b10));
            // Byte 12 stays at 0x18 throughout, so only bytes 9 and 10 vary.
            EXPECT_EQ(Decode({.fam = uint8_t(fam), .b12 = 0x18, .b9 = c.b9, .b10 = c.b10}).FFlags, c.want);
        }
}

// The low nibble of byte 12 is the voltage index and the high nibble the power index. Family 1
// uses 2.2·b2 − 24 for index 8 and up (15 included) and 0.9545·b2 below that. Nothing is clamped:
// b2 = 5 gives −13 V.
TEST(DecodeStatus, InputVoltage) {
    // Family 2 picks its slope by power index: 1.79·b2 + 3.35 for 425/625 VA or no rating, 1.61
    // for 800 and 1600 VA, and 1.625 from 2200 VA. Family 3 doubles the byte (115 → 230). Family 0
    // switches between 0.9545 and 1.9216 at index 8.
    CheckField(
        {
            {"1: 220 V", {.fam = 1, .b12 = 0x18, .b2 = 110}, 110 * 2.2L - 24},
            {"1: 220 V, tiny reading goes negative", {.fam = 1, .b12 = 0x18, .b2 = 5}, 5 * 2.2L - 24},
            {"1: index 15 counts as high voltage", {.fam = 1, .b12 = 0x1F, .b2 = 110}, 110 * 2.2L - 24},
            {"1: 200 V", {.fam = 1, .b12 = 0x17, .b2 = 230}, 230 * 0.9545L},
            {"2: 425 VA", {.fam = 2, .b12 = 0x18, .b2 = 120}, 120 * 1.79L + 3.35L},
            {"2: 625 VA", {.fam = 2, .b12 = 0x48, .b2 = 120}, 120 * 1.79L + 3.35L},
            {"2: no rating", {.fam = 2, .b12 = 0x08, .b2 = 120}, 120 * 1.79L + 3.35L},
            {"2: 800 VA", {.fam = 2, .b12 = 0x58, .b2 = 120}, 120 * 1.61L},
            {"2: 1600 VA", {.fam = 2, .b12 = 0x98, .b2 = 120}, 120 * 1.61L},
            {"2: 2200 VA", {.fam = 2, .b12 = 0xA8, .b2 = 120}, 120 * 1.625L},
            {"2: 5000 VA", {.fam = 2, .b12 = 0xE8, .b2 = 255}, 255 * 1.625L},
            {"3", {.fam = 3, .b12 = 0x18, .b2 = 115}, 230},
            {"0: index 0", {.fam = 0, .b12 = 0x00, .b2 = 230}, 230 * 0.9545L},
            {"0: index 7", {.fam = 0, .b12 = 0x07, .b2 = 230}, 230 * 0.9545L},
            {"0: index 8", {.fam = 0, .b12 = 0x08, .b2 = 115}, 115 * 1.9216L},
            {"0: index 15", {.fam = 0, .b12 = 0x0F, .b2 = 115}, 115 * 1.9216L},
        },
        &Status::FInpVoltage);
}

// On mains the output follows the input formula applied to byte 3. Boost scales by 31/27, while
// buck uses slope 2.22 and 27/31. At the 200 V index, battery and regulation bits are both
// ignored.
TEST(DecodeStatus, OutputVoltageFirstFamily) {
    // The battery estimate is sqrt((b15·1.965)² · (h − b3)/h), with h = b6/2 as the half-period.
    // Here h = 100 and b3 = 36, giving sqrt(196.5² · 0.64) = 196.5 · 0.8 ≈ 157.2. When b3 equals h
    // the result is 0; above h, or when b6 = 0, it is −1.
    const Ext estimate = std::sqrt(Sq(100 * 1.965L) * (100 - 36) / 100);  // about 157.2
    CheckField(
        {
            {"mains", {.fam = 1, .b12 = 0x18, .b3 = 110}, 110 * 2.2L - 24},
            {"boost", {.fam = 1, .b12 = 0x18, .b9 = kBoost, .b3 = 100}, (100 * 2.2L - 24) * 31 / 27},
            {"buck has its own slope", {.fam = 1, .b12 = 0x18, .b9 = kBuck, .b3 = 120}, (120 * 2.22L - 24) * 27 / 31},
            {"direction bit alone", {.fam = 1, .b12 = 0x18, .b9 = 0x10, .b3 = 100}, 100 * 2.2L - 24},
            {"index 11, mains", {.fam = 1, .b12 = 0x1B, .b3 = 100}, 100 * 2.2L - 24},
            {"200 V, mains", {.fam = 1, .b12 = 0x17, .b3 = 110}, 110 * 0.9545L},
            {"200 V, battery", {.fam = 1, .b12 = 0x17, .b9 = kBattery, .b3 = 110}, 110 * 0.9545L},
            {"battery", {.fam = 1, .b12 = 0x18, .b9 = kBattery, .b3 = 36, .b6 = 200, .b15 = 100}, estimate},
            {"battery beats regulation",
             {.fam = 1, .b12 = 0x18, .b9 = kBattery | kBoost, .b3 = 36, .b6 = 200, .b15 = 100},
             estimate},
            {"battery, half-period 0.5",
             {.fam = 1, .b12 = 0x18, .b9 = kBattery, .b3 = 0, .b6 = 1, .b15 = 100},
             std::sqrt(Sq(100 * 1.965L) * (0.5L - 0) / 0.5L)},
            {"battery, reading at the half-period",
             {.fam = 1, .b12 = 0x18, .b9 = kBattery, .b3 = 100, .b6 = 200, .b15 = 100},
             0},
            {"battery, reading above the half-period",
             {.fam = 1, .b12 = 0x18, .b9 = kBattery, .b3 = 101, .b6 = 200, .b15 = 100},
             -1},
            {"battery, no period", {.fam = 1, .b12 = 0x18, .b9 = kBattery, .b3 = 0, .b6 = 0, .b15 = 100}, -1},
        },
        &Status::FOutVoltage);
}

// Family 2 on mains reads byte 3 with slopes chosen by power index. Boost adds 5 only at 625 VA,
// and buck has its own per-power slopes (1.571, 1.37, 1.4).
TEST(DecodeStatus, OutputVoltageSecondFamilyOnMains) {
    CheckField(
        {
            {"425 VA", {.fam = 2, .b12 = 0x18, .b3 = 120}, 120 * 1.79L - 3.35L},
            {"no rating", {.fam = 2, .b12 = 0x08, .b3 = 120}, 120 * 1.79L - 3.35L},
            {"625 VA", {.fam = 2, .b12 = 0x48, .b3 = 120}, 120 * 1.79L - 3.35L},
            {"800 VA", {.fam = 2, .b12 = 0x58, .b3 = 120}, 120 * 1.61L},
            {"1600 VA", {.fam = 2, .b12 = 0x98, .b3 = 120}, 120 * 1.61L},
            {"2200 VA", {.fam = 2, .b12 = 0xA8, .b3 = 120}, 120 * 1.625L},
            {"boost 425 VA", {.fam = 2, .b12 = 0x18, .b9 = kBoost, .b3 = 100}, 100 * 2.07L},
            {"boost 500 VA", {.fam = 2, .b12 = 0x28, .b9 = kBoost, .b3 = 100}, 100 * 2.07L},
            {"boost 525 VA", {.fam = 2, .b12 = 0x38, .b9 = kBoost, .b3 = 100}, 100 * 2.07L},
            {"boost 625 VA", {.fam = 2, .b12 = 0x48, .b9 = kBoost, .b3 = 100}, 100 * 2.07L + 5},
            {"boost 800 VA", {.fam = 2, .b12 = 0x58, .b9 = kBoost, .b3 = 100}, 100 * 1.87L},
            {"boost 5000 VA", {.fam = 2, .b12 = 0xE8, .b9 = kBoost, .b3 = 100}, 100 * 1.87L},
            {"buck 625 VA", {.fam = 2, .b12 = 0x48, .b9 = kBuck, .b3 = 150}, 150 * 1.571L},
            {"buck 800 VA", {.fam = 2, .b12 = 0x58, .b9 = kBuck, .b3 = 150}, 150 * 1.37L},
            {"buck 1600 VA", {.fam = 2, .b12 = 0x98, .b9 = kBuck, .b3 = 150}, 150 * 1.37L},
            {"buck 2200 VA", {.fam = 2, .b12 = 0xA8, .b9 = kBuck, .b3 = 150}, 150 * 1.4L},
        },
        &Status::FOutVoltage);
}

// Family 2 on battery computes x = (b1·F1 − …)² · (h − b3)/h with h = b6/2, rounds x to float, and
// then outputs sqrt(x)·F2·k − b0·F3·k. At 425 VA, b0·F3 is subtracted inside the square and there
// is no k.
TEST(DecodeStatus, OutputVoltageSecondFamilyOnBattery) {
    // The packets below are ones where leaving out a float rounding of x or k
    // changes the stored value.
    // 1000 VA: F1 1.89, F2 0.9, F3 1.1; the factor k is 1, or 1 + 160/135 with byte 9 bit 3.
    const float x1000 = S(Sq(100 * X(1.89f)) * (90 - 20) / 90);
    // Here b3 is 22 instead of 20, so x differs from x1000 and the k path is checked on its own
    // value.
    const float x1000k = S(Sq(100 * X(1.89f)) * (90 - 22) / 90);
    // k = 1 + 160/135 ≈ 2.185, stored as a float before use. Only 1000 VA with byte 9 bit 3
    // applies it.
    const float k = S(1 + Ext(160) / 135);
    // 3000 VA: F1 0.256, F2 6.645, F3 0.7.
    const float x3000 = S(Sq(100 * X(0.256f)) * (90 - 20) / 90);
    // 425 VA: F1 1, F2 1.73, F3 1.15, and no k.
    const float x425 = S(Sq(150 * X(1.0f) - 65 * X(1.15f)) * (90 - 20) / 90);
    // In family 2, a reading at or above the half-period gives −1 rather than family 1's 0 at the
    // boundary. No rating, power index 15 and b6 = 0 also give −1.
    CheckField(
        {
            {"1000 VA",
             {.fam = 2, .b12 = 0x68, .b9 = kBattery, .b0 = 73, .b1 = 100, .b3 = 20, .b6 = 180},
             std::sqrt(X(x1000)) * X(0.9f) * 1 - 73 * X(1.1f) * 1},
            {"1000 VA with bit 3",
             {.fam = 2, .b12 = 0x68, .b9 = kBattery | kBuck, .b0 = 141, .b1 = 100, .b3 = 22, .b6 = 180},
             std::sqrt(X(x1000k)) * X(0.9f) * k - 141 * X(1.1f) * k},
            {"3000 VA",
             {.fam = 2, .b12 = 0xD8, .b9 = kBattery, .b0 = 158, .b1 = 100, .b3 = 20, .b6 = 180},
             std::sqrt(X(x3000)) * X(6.645f) - 158 * X(0.7f)},
            {"425 VA",
             {.fam = 2, .b12 = 0x18, .b9 = kBattery, .b0 = 65, .b1 = 150, .b3 = 20, .b6 = 180},
             std::sqrt(X(x425)) * X(1.73f)},
            {"425 VA ignores bit 3",
             {.fam = 2, .b12 = 0x18, .b9 = kBattery | kBoost, .b0 = 65, .b1 = 150, .b3 = 20, .b6 = 180},
             std::sqrt(X(x425)) * X(1.73f)},
            {"1000 VA, reading at the half-period",
             {.fam = 2, .b12 = 0x68, .b9 = kBattery, .b0 = 20, .b1 = 100, .b3 = 100, .b6 = 200},
             -1},
            {"425 VA, reading above the half-period",
             {.fam = 2, .b12 = 0x18, .b9 = kBattery, .b0 = 40, .b1 = 200, .b3 = 120, .b6 = 200},
             -1},
            {"no rating", {.fam = 2, .b12 = 0x08, .b9 = kBattery, .b0 = 40, .b1 = 200, .b3 = 30, .b6 = 200}, -1},
            {"power index 15", {.fam = 2, .b12 = 0xF8, .b9 = kBattery, .b0 = 40, .b1 = 200, .b3 = 30, .b6 = 200}, -1},
            {"no period", {.fam = 2, .b12 = 0x68, .b9 = kBattery, .b0 = 20, .b1 = 100, .b3 = 0, .b6 = 0}, -1},
        },
        &Status::FOutVoltage);
}

// Family 3 doubles byte 3 on mains and on battery alike. Family 0 never writes the field, so the
// marker kOldOut survives.
TEST(DecodeStatus, OutputVoltageOtherFamilies) {
    CheckField(
        {
            {"3", {.fam = 3, .b12 = 0x11, .b3 = 115}, 230},
            {"3 on battery", {.fam = 3, .b12 = 0x11, .b9 = kBattery, .b3 = 115}, 230},
            {"0 keeps the old value", {.fam = 0, .b12 = 0x18, .b3 = 200}, kOldOut},
            {"0 on battery too", {.fam = 0, .b12 = 0x18, .b9 = kBattery, .b3 = 200, .b6 = 100}, kOldOut},
        },
        &Status::FOutVoltage);
}

// Families 1 and 2 read bytes 4 and 6 as periods: 4807/period, so 100 gives 48.07 Hz. Family 3
// reads them directly as hertz. Family 0 uses 1/(b·0.00020997). In every family a zero byte gives
// 0 Hz rather than a division by zero.
TEST(DecodeStatus, Frequencies) {
    struct {
        const char* what;
        Pk k;
        Ext in, out;
    } cases[] = {
        {"1", {.fam = 1, .b12 = 0x18, .b4 = 100, .b6 = 96}, 4807 / Ext(100), 4807 / Ext(96)},
        {"1, no input period", {.fam = 1, .b12 = 0x18, .b4 = 0, .b6 = 255}, 0, 4807 / Ext(255)},
        {"2, no output period", {.fam = 2, .b12 = 0x18, .b4 = 1, .b6 = 0}, 4807, 0},
        {"3 reads hertz", {.fam = 3, .b12 = 0x18, .b4 = 50, .b6 = 60}, 50, 60},
        {"3, zero", {.fam = 3, .b12 = 0x18, .b4 = 0, .b6 = 0}, 0, 0},
        {"0", {.fam = 0, .b4 = 100, .b6 = 0}, 1 / (100 * 0.00020997L), 0},
        {"0, shortest period", {.fam = 0, .b4 = 0, .b6 = 1}, 0, 1 / (1 * 0.00020997L)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Status s = Decode(c.k);
        EXPECT_EQ(s.FInFrequency, S(c.in));
        EXPECT_EQ(s.FOutFrequency, S(c.out));
    }
}

// Family 1 load is b0·110/T, where T comes from a table chosen by rating, voltage index and mains
// or battery. For example, 50·110/88 = 62.5 % at 400 VA, 220 V. Voltage index 11 makes T = 1. On
// battery, no rating or power index 10 or 15 gives −1. Voltage index 7 and below use fixed
// factors.
TEST(DecodeStatus, LoadFirstFamily) {
    CheckField(
        {
            // 220 to 240 V on mains: Tm1 400/801, Tm3 600/1200, Tm2 the rest.
            {"400 VA", {.fam = 1, .b12 = 0x18, .b0 = 50}, 50 * 110 / Ext(88)},
            {"400 VA, 240 V", {.fam = 1, .b12 = 0x1A, .b0 = 50}, 50 * 110 / Ext(87)},
            {"801 VA", {.fam = 1, .b12 = 0x59, .b0 = 50}, 50 * 110 / Ext(83)},
            {"600 VA", {.fam = 1, .b12 = 0x39, .b0 = 50}, 50 * 110 / Ext(123)},
            {"1200 VA", {.fam = 1, .b12 = 0x7A, .b0 = 50}, 50 * 110 / Ext(118)},
            {"500 VA", {.fam = 1, .b12 = 0x28, .b0 = 50}, 50 * 110 / Ext(108)},
            {"800 VA", {.fam = 1, .b12 = 0x4A, .b0 = 50}, 50 * 110 / Ext(98)},
            {"2000 VA", {.fam = 1, .b12 = 0x99, .b0 = 50}, 50 * 110 / Ext(103)},
            {"no rating, mains", {.fam = 1, .b12 = 0x08, .b0 = 50}, 50 * 110 / Ext(108)},
            {"index 11 divides by 1", {.fam = 1, .b12 = 0x1B, .b0 = 50}, 50 * 110},
            // On battery: Tb1 400, Tb2 500/800, Tb3 600, Tb4 801, Tb5 1000/1500/2000, Tb6 1200.
            {"battery 400 VA", {.fam = 1, .b12 = 0x18, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(54)},
            {"battery 400 VA, 240 V", {.fam = 1, .b12 = 0x1A, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(49)},
            {"battery 500 VA", {.fam = 1, .b12 = 0x28, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(66)},
            {"battery 800 VA", {.fam = 1, .b12 = 0x49, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(64)},
            {"battery 600 VA", {.fam = 1, .b12 = 0x39, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(84)},
            {"battery 801 VA", {.fam = 1, .b12 = 0x58, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(44)},
            {"battery 801 VA, 230 V", {.fam = 1, .b12 = 0x59, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(42)},
            {"battery 1000 VA", {.fam = 1, .b12 = 0x68, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(56)},
            {"battery 1500 VA", {.fam = 1, .b12 = 0x8A, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(52)},
            {"battery 2000 VA", {.fam = 1, .b12 = 0x99, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(54)},
            {"battery 1200 VA", {.fam = 1, .b12 = 0x78, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(76)},
            {"battery 1200 VA, 240 V", {.fam = 1, .b12 = 0x7A, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(72)},
            {"battery, no rating", {.fam = 1, .b12 = 0x08, .b9 = kBattery, .b0 = 50}, -1},
            {"battery, power index 10", {.fam = 1, .b12 = 0xA8, .b9 = kBattery, .b0 = 50}, -1},
            {"battery, power index 15", {.fam = 1, .b12 = 0xF9, .b9 = kBattery, .b0 = 50}, -1},
            // 100 to 200 V.
            {"200 V, mains", {.fam = 1, .b12 = 0x17, .b0 = 50}, 50 * 0.8594L},
            {"200 V, battery", {.fam = 1, .b12 = 0x17, .b9 = kBattery, .b0 = 50}, 50 * 1.4474L},
            {"200 V, battery, no rating", {.fam = 1, .b12 = 0x07, .b9 = kBattery, .b0 = 50}, 50 * 1.4474L},
        },
        &Status::FLoad);
}

// Family 2 uses tables only for the listed ratings and falls back to 1.13·b0 on mains or 1.66·b0
// on battery. Family 3 reads byte 0 as percent. Family 0 reuses family 1's low-voltage factors
// 0.8594 and 1.4474.
TEST(DecodeStatus, LoadOtherFamilies) {
    CheckField(
        {
            // Second family on mains: Km1 425, Km2 525, Km3 625, Km4 2000 and more, else 1.13.
            {"2: 425 VA, 100 V", {.fam = 2, .b12 = 0x10, .b0 = 50}, 50 * 110 / Ext(99)},
            {"2: 425 VA, 220 V", {.fam = 2, .b12 = 0x18, .b0 = 50}, 50 * 110 / Ext(86)},
            {"2: 525 VA, 110 V", {.fam = 2, .b12 = 0x31, .b0 = 50}, 50 * 110 / Ext(113)},
            {"2: 625 VA, 240 V", {.fam = 2, .b12 = 0x4A, .b0 = 50}, 50 * 110 / Ext(99)},
            {"2: 2200 VA, 230 V", {.fam = 2, .b12 = 0xA9, .b0 = 50}, 50 * 110 / Ext(115)},
            {"2: 5000 VA, 100 V", {.fam = 2, .b12 = 0xE0, .b0 = 50}, 50 * 110 / Ext(94)},
            {"2: 425 VA, index 12 divides by 1", {.fam = 2, .b12 = 0x1C, .b0 = 50}, 50 * 110},
            {"2: 500 VA", {.fam = 2, .b12 = 0x28, .b0 = 50}, 50 * 1.13L},
            {"2: 1000 VA", {.fam = 2, .b12 = 0x68, .b0 = 50}, 50 * 1.13L},
            {"2: no rating", {.fam = 2, .b12 = 0x08, .b0 = 50}, 50 * 1.13L},
            {"2: power index 15", {.fam = 2, .b12 = 0xF8, .b0 = 50}, 50 * 1.13L},
            // On battery: Kb1 to Kb4, else 1.66.
            {"2: battery 425 VA, 120 V", {.fam = 2, .b12 = 0x13, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(48)},
            {"2: battery 525 VA, 200 V", {.fam = 2, .b12 = 0x37, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(65)},
            {"2: battery 625 VA, 115 V", {.fam = 2, .b12 = 0x42, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(67)},
            {"2: battery 2500 VA, 240 V", {.fam = 2, .b12 = 0xCA, .b9 = kBattery, .b0 = 50}, 50 * 110 / Ext(70)},
            {"2: battery 500 VA", {.fam = 2, .b12 = 0x28, .b9 = kBattery, .b0 = 50}, 50 * 1.66L},
            {"2: battery 1600 VA", {.fam = 2, .b12 = 0x98, .b9 = kBattery, .b0 = 50}, 50 * 1.66L},
            {"3", {.fam = 3, .b12 = 0x18, .b0 = 73}, 73},
            {"3 on battery", {.fam = 3, .b12 = 0x18, .b9 = kBattery, .b0 = 73}, 73},
            {"0", {.fam = 0, .b12 = 0x18, .b0 = 50}, 50 * 0.8594L},
            {"0 on battery", {.fam = 0, .b12 = 0x18, .b9 = kBattery, .b0 = 50}, 50 * 1.4474L},
        },
        &Status::FLoad);
}

// The curve is piecewise linear in v: slope 30/8 from 157 to 165, then 70/28 = 2.5 up to 193. For
// example, v = 179 gives 30 + 14·2.5 = 65, and 192.75 gives 99.375. The voltage index and the
// battery bit do not change it.
TEST(DecodeStatus, ChargeFirstFamily) {
    // v = b1 + b0 / 4; 0 up to 157, 30 at 165, 100 from 193.
    CheckField(
        {
            {"nothing", {.fam = 1, .b12 = 0x18}, 0},
            {"v 157", {.fam = 1, .b12 = 0x18, .b0 = 0, .b1 = 157}, 0},
            {"v 157 from b0", {.fam = 1, .b12 = 0x18, .b0 = 28, .b1 = 150}, 0},
            {"v 157.25", {.fam = 1, .b12 = 0x18, .b0 = 1, .b1 = 157}, 0.9375},
            {"v 161", {.fam = 1, .b12 = 0x18, .b1 = 161}, 15},
            {"v 165", {.fam = 1, .b12 = 0x18, .b1 = 165}, 30},
            {"v 165.25", {.fam = 1, .b12 = 0x18, .b0 = 1, .b1 = 165}, 30.625},
            {"v 179", {.fam = 1, .b12 = 0x18, .b1 = 179}, 65},
            {"v 192.75", {.fam = 1, .b12 = 0x18, .b0 = 3, .b1 = 192}, 99.375},
            {"v 193", {.fam = 1, .b12 = 0x18, .b1 = 193}, 100},
            {"v 194", {.fam = 1, .b12 = 0x18, .b1 = 194}, 100},
            {"largest", {.fam = 1, .b12 = 0x18, .b0 = 255, .b1 = 255}, 100},
            {"200 V", {.fam = 1, .b12 = 0x17, .b1 = 179}, 65},
            {"battery", {.fam = 1, .b12 = 0x18, .b9 = kBattery, .b1 = 179}, 65},
        },
        &Status::FCharge);
}

// The three rating groups use different curves. Up to 625 VA the slope is 30/7 and then 2.5. From
// 2200 VA, v includes b0/4 − b0/32 (b0 = 32 adds 7) and the upper slope is 70/27. For 800–1600 VA,
// (b1 − 165)·2.6 is rounded to float, has 6 subtracted on mains only when above 7, has b0 added on
// battery, and can go negative.
TEST(DecodeStatus, ChargeSecondFamily) {
    CheckField(
        {
            // Up to 625 VA: v = b1 + b0 / 4; 0 up to 169, 30 at 176, 100 from 204.
            {"425: v 169", {.fam = 2, .b12 = 0x18, .b1 = 169}, 0},
            {"425: v 169.25", {.fam = 2, .b12 = 0x18, .b0 = 1, .b1 = 169}, Ext(0.25) * 30 / 7},
            {"425: v 172.5", {.fam = 2, .b12 = 0x18, .b0 = 2, .b1 = 172}, 15},
            {"425: v 176", {.fam = 2, .b12 = 0x18, .b1 = 176}, 30},
            {"425: v 190", {.fam = 2, .b12 = 0x18, .b1 = 190}, 65},
            {"425: v 204", {.fam = 2, .b12 = 0x18, .b1 = 204}, 100},
            {"425: v 205", {.fam = 2, .b12 = 0x18, .b1 = 205}, 100},
            {"625: v 190", {.fam = 2, .b12 = 0x48, .b1 = 190}, 65},
            {"no rating: v 176", {.fam = 2, .b12 = 0x08, .b1 = 176}, 30},
            // 2200 VA and more: v = b0/4 - b0/32 + b1; 0 up to 175, 30 at 182, 100 from 209.
            {"2200: v 175", {.fam = 2, .b12 = 0xA8, .b1 = 175}, 0},
            {"2200: v 182", {.fam = 2, .b12 = 0xA8, .b1 = 182}, 30},
            {"2200: v 182 from b0", {.fam = 2, .b12 = 0xA8, .b0 = 32, .b1 = 175}, 30},
            {"2200: v 200.875", {.fam = 2, .b12 = 0xA8, .b0 = 4, .b1 = 200}, Ext(18.875) * 70 / 27 + 30},
            {"2200: v 201.75", {.fam = 2, .b12 = 0xB8, .b0 = 8, .b1 = 200}, Ext(19.75) * 70 / 27 + 30},
            {"5000: v 209", {.fam = 2, .b12 = 0xE8, .b1 = 209}, 100},
            {"5000: v 210", {.fam = 2, .b12 = 0xE8, .b1 = 210}, 100},
            {"2200: load alone", {.fam = 2, .b12 = 0xA8, .b0 = 255}, 0},
            // 800 to 1600 VA: v = (b1 - 165) * 2.6; mains v - 6 above 7; at most 100, no lower bound.
            {"1000 mains: b1 160", {.fam = 2, .b12 = 0x68, .b1 = 160}, -13},
            {"1000 mains: b1 210", {.fam = 2, .b12 = 0x68, .b1 = 210}, 100},
            {"800 mains: b1 165", {.fam = 2, .b12 = 0x58, .b1 = 165}, 0},
            {"800 mains: b1 167", {.fam = 2, .b12 = 0x58, .b1 = 167}, X(S(2 * 2.6L))},
            {"800 mains: b1 168", {.fam = 2, .b12 = 0x58, .b1 = 168}, X(S(3 * 2.6L)) - 6},
            {"1600 mains: b1 170", {.fam = 2, .b12 = 0x98, .b1 = 170}, X(S(5 * 2.6L)) - 6},
            {"800 battery: b0 10, b1 170",
             {.fam = 2, .b12 = 0x58, .b9 = kBattery, .b0 = 10, .b1 = 170},
             10 + X(S(5 * 2.6L))},
            {"1600 battery: b0 3, b1 166", {.fam = 2, .b12 = 0x98, .b9 = kBattery, .b0 = 3, .b1 = 166}, 3 + X(S(2.6L))},
            {"800 battery: b1 160", {.fam = 2, .b12 = 0x58, .b9 = kBattery, .b1 = 160}, -13},
            {"800 battery: capped", {.fam = 2, .b12 = 0x58, .b9 = kBattery, .b0 = 200, .b1 = 200}, 100},
        },
        &Status::FCharge);
}

// Family 0 on mains is 0.46511·b1. On battery it is 5·b1 + 0.3268·load − 825, and the load enters
// as the float already stored, so its rounding carries through: with b0 = 1, S(1.4474) is not
// 1.4474. With zero bytes the result is −825, with no bound.
TEST(DecodeStatus, ChargeOtherFamilies) {
    CheckField(
        {
            {"3 reads percent", {.fam = 3, .b12 = 0x18, .b1 = 87}, 87},
            {"0 on mains", {.fam = 0, .b12 = 0x18, .b1 = 200}, 200 * 0.46511L},
            // Uses the load as stored, a float.
            {"0 on battery",
             {.fam = 0, .b12 = 0x18, .b9 = kBattery, .b0 = 50, .b1 = 170},
             170 * 5 + 0.3268L * X(S(50 * 1.4474L)) - 825},
            {"0 on battery, rounded load matters",
             {.fam = 0, .b12 = 0x18, .b9 = kBattery, .b0 = 1, .b1 = 165},
             165 * 5 + 0.3268L * X(S(1 * 1.4474L)) - 825},
            {"0 on battery, unbounded", {.fam = 0, .b12 = 0x18, .b9 = kBattery}, -825},
        },
        &Status::FCharge);
}

// An identifier of 0 with no letter makes the packet family 0. Every zero byte then decodes to 0,
// and the output voltage keeps the caller's value.
TEST(DecodeStatus, AllZeroPacket) {
    const uint8_t zeros[16] = {};
    const Status s = DecodeBytes(zeros);
    EXPECT_EQ(s.FFlags, 0);
    EXPECT_EQ(s.FInpVoltage, 0);
    EXPECT_EQ(s.FOutVoltage, kOldOut);
    EXPECT_EQ(s.FInFrequency, 0);
    EXPECT_EQ(s.FOutFrequency, 0);
    EXPECT_EQ(s.FLoad, 0);
    EXPECT_EQ(s.FCharge, 0);
}

TEST(DecodeStatus, FirstFamily220VoltsOnMains) {
    // A full family 1 packet: load 50·110/88 = 62.5, and input and output voltage 110·2.2 − 24 =
    // 218.
    const Status s = Decode({.fam = 1, .b12 = 0x18, .b0 = 50, .b1 = 179, .b2 = 110, .b3 = 110, .b4 = 100, .b6 = 96});
    EXPECT_EQ(s.FFlags, 0);
    EXPECT_EQ(s.FInpVoltage, 218);
    EXPECT_EQ(s.FOutVoltage, 218);
    EXPECT_EQ(s.FInFrequency, S(48.07L));
    EXPECT_EQ(s.FOutFrequency, S(4807 / Ext(96)));
    EXPECT_EQ(s.FLoad, 62.5);
    // v = 179 + 50/4 = 191.5, so the charge is 30 + 26.5·2.5 = 96.25.
    EXPECT_EQ(s.FCharge, 96.25f);  // v = 191.5
}

// With identifier 255 every byte is read in family 3 units: bytes 2 and 3 doubled (230, 228),
// bytes 4 and 6 as hertz, and bytes 0 and 1 as percent.
TEST(DecodeStatus, IdentifierWinsOverLetter) {
    // Identifier 255 with the first family's letter is the third family.
    const uint8_t p[16] = {40, 95, 115, 114, 50, 255, 50, 0, 0, 0, 0, 'B', 0x18, 0, 0, 0};
    const Status s = DecodeBytes(p);
    EXPECT_EQ(s.FInpVoltage, 230);
    EXPECT_EQ(s.FOutVoltage, 228);
    EXPECT_EQ(s.FInFrequency, 50);
    EXPECT_EQ(s.FOutFrequency, 50);
    EXPECT_EQ(s.FLoad, 40);
    EXPECT_EQ(s.FCharge, 95);
}

// FVersion is byte 5 and FType is byte 11, copied through. FVoltage comes from the low nibble of
// byte 12 and FPower from the high nibble, with 0 for indices outside the table. FFrequency is the
// rated band of byte 6's measured frequency.
TEST(DecodeUPSInfo, Rating) {
    struct {
        uint8_t b5, b11, b12, b6;
        TUPSInfoRec want;
    } cases[] = {
        {0, 0, 0x00, 0, {0, 0, 100, 0, 0}},  // all zeros
        {1, 'B', 0x18, 96, {1, 'B', 220, 50, 400}},
        {1, 'B', 0x59, 96, {1, 'B', 230, 50, 801}},
        {1, 'B', 0x9A, 80, {1, 'B', 240, 60, 2000}},  // 60.09 Hz
        {1, 'B', 0xA7, 96, {1, 'B', 200, 50, 0}},
        {2, 'K', 0xE3, 96, {2, 'K', 120, 50, 5000}},
        {2, 'K', 0xF4, 96, {2, 'K', 0, 50, 0}},
        {255, 'B', 0x82, 60, {255, 'B', 115, 60, 2000}},  // identifier wins
        {255, 0, 0x9B, 50, {255, 0, 0, 50, 0}},
        {7, 'Z', 0x51, 0, {7, 'Z', 110, 0, 0}},
        {7, 'Z', 0x0F, 0, {7, 'Z', 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.b5) << "/" << int(c.b11) << " rating " << int(c.b12));
        // Every byte the decoder should not read holds its own position number, so reading a field
        // from the wrong byte gives a visibly wrong value.
        const uint8_t p[16] = {1, 2, 3, 4, 5, c.b5, c.b6, 8, 9, 10, 11, c.b11, c.b12, 13, 14, 15};
        TUPSInfoRec info;
        // Fills the record with 0xEE, so any field the decoder leaves unwritten fails its check.
        std::memset(&info, 0xEE, sizeof info);
        DecodeUPSInfo(p, info);
        EXPECT_EQ(info.FVersion, c.want.FVersion);
        EXPECT_EQ(info.FType, c.want.FType);
        EXPECT_EQ(info.FVoltage, c.want.FVoltage);
        EXPECT_EQ(info.FFrequency, c.want.FFrequency);
        // FPower is compared through uint16_t, which gives EXPECT_EQ a plain value for both sides.
        EXPECT_EQ(uint16_t(info.FPower), uint16_t(c.want.FPower));
    }
}

TEST(DecodeUPSInfo, RatedFrequencyBands) {
    // Measured 45 to 65 Hz becomes 50 or 60 (60 from 55 up); outside, the
    // measurement cut to a whole number.
    struct {
        uint8_t fam, b6, want;
    } cases[] = {
        {3, 44, 44},
        {3, 45, 50},
        {3, 54, 50},
        {3, 55, 60},
        {3, 65, 60},
        {3, 66, 66},
        {3, 0, 0},
        {3, 255, 255},
        {1, 107, 44},  // 44.93
        {1, 106, 50},  // 45.35
        {1, 88, 50},   // 54.63
        {1, 87, 60},   // 55.25
        {2, 74, 60},   // 64.96
        {2, 73, 65},   // 65.85
        {2, 19, 253},  // 253.0
        {1, 0, 0},
        {0, 106, 44},  // 44.93
        {0, 105, 50},  // 45.36
        {0, 87, 50},   // 54.74
        {0, 86, 60},   // 55.38
        {0, 74, 60},   // 64.36
        {0, 73, 65},   // 65.24
        {0, 255, 18},  // 18.68
        // 256 Hz and more is no mains rating and does not fit the byte: unknown.
        {1, 18, 0},    // 267.06
        {2, 1, 0},     // 4807
        {0, 1, 0},     // 4762.6
        {0, 18, 0},    // 264.6
        {0, 19, 250},  // 250.66
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << int(c.fam) << " b6=" << int(c.b6));
        // Only the family and byte 6 vary. Byte 12 stays at 0x18, so voltage and power come out
        // the same in every case.
        const auto p = Bytes({.fam = c.fam, .b12 = 0x18, .b6 = c.b6});
        // Zero-initialized, since only FFrequency is checked here.
        TUPSInfoRec info{};
        DecodeUPSInfo(p.data(), info);
        EXPECT_EQ(info.FFrequency, c.want);
    }
}

}  // namespace

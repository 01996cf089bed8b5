// The byte side of the UPS exchange: command bytes, argument checks, the
// hexadecimal text and the reply time limit.
#include <gtest/gtest.h>

#include "monitor/UPS_Protocol.h"
#include "tests/common/RefusedArguments.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(CommandPlan, EveryCodeWithAnExchangeOfItsOwn) {
    const uint8_t two[] = {0x12, 0x34};
    uint8_t out[256];
    struct Case {
        TCommandCode code;
        Bytes bytes;
        bool answer;
        uint32_t expected;
    };
    const Case cases[] = {
        {ccStatus, {0x01}, true, 16},
        {ccTest, {0x03}, false, 0},
        {ccPowerOn, {0x04, 0x12, 0x34}, false, 0},
        {ccEnableACRestart, {0xB9}, false, 0},
        {ccDisableACRestart, {0xBA}, false, 0},
        {ccPowerOff, {0xBC, 0x12, 0x34}, false, 0},
        {ccCustomCommand, {0x12, 0x34}, true, 256},
        {ccGreenOn, {0x47}, false, 0},
        {ccGreenOff, {0x67}, false, 0},
        {ccWakeupNow, {0x0B}, false, 0},
        {ccBeepSwitch, {0x05}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        TCommandPlan p;
        ASSERT_TRUE(PlanCommand(c.code, two, 2, out, sizeof out, p));
        EXPECT_EQ(p.Bytes, c.bytes);
        EXPECT_EQ(p.Answer, c.answer);
        EXPECT_EQ(p.Expected, c.expected);
    }
    // The custom command waits for as many bytes as the caller has room for.
    TCommandPlan p;
    ASSERT_TRUE(PlanCommand(ccCustomCommand, two, 1, nullptr, 0, p));
    EXPECT_EQ(p.Bytes, Bytes{0x12});
    EXPECT_TRUE(p.Answer);
    EXPECT_EQ(p.Expected, 0u);
    ASSERT_TRUE(PlanCommand(ccStatus, nullptr, 0, out, 42, p));
}

TEST(CommandPlan, RefusedArgumentsAndCodesLeaveThePlanAlone) {
    uint8_t out[256];
    for (const TRefusedArguments& c : RefusedArguments) {
        SCOPED_TRACE(c.What);
        TCommandPlan p;
        p.Bytes = {0xEE};
        p.Expected = 7;
        EXPECT_FALSE(
            PlanCommand(static_cast<TCommandCode>(c.Code), c.Data, c.DataLen, c.OutBuf ? out : nullptr, c.OutSize, p));
        EXPECT_EQ(p.Bytes, Bytes{0xEE});
        EXPECT_EQ(p.Expected, 7u);
    }
}

TEST(Beeper, SwitchedOnlyFromTheOtherState) {
    const TStatusFlags off = FlagBit(sfBeepOff), others = static_cast<TStatusFlags>(0x1FFF);
    EXPECT_FALSE(BeepSwitchNeeded(ccBeepOff, off));
    EXPECT_TRUE(BeepSwitchNeeded(ccBeepOff, others));
    EXPECT_TRUE(BeepSwitchNeeded(ccBeepOn, off | others));
    EXPECT_FALSE(BeepSwitchNeeded(ccBeepOn, 0));
    EXPECT_FALSE(BeepSwitchNeeded(ccBeepSwitch, off));
}

TEST(AnswerTimeUp, TheTrueIntervalAcrossAWrapOfTheTickCount) {
    struct Case {
        uint32_t now, start, timeout;
        uint32_t left;  // what the reply wait may sleep; 0 = up
    };
    const Case cases[] = {
        {1499, 1000, 500, 1},
        {1500, 1000, 500, 0},
        {1000, 1000, 500, 500},
        {0xFFFFFFFF, 0xFFFFFF00, 500, 245},  // 255 ms, no wrap yet
        {243, 0xFFFFFF00, 500, 1},           // 499 ms across the wrap
        {244, 0xFFFFFF00, 500, 0},           // 500 ms across the wrap
        {0, 0, 0, 0},                        // no time limit at all: up at once
        {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now << " " << c.start << " " << c.timeout);
        EXPECT_EQ(AnswerTimeUp(c.now, c.start, c.timeout), c.left == 0);
        EXPECT_EQ(AnswerTimeLeft(c.now, c.start, c.timeout), c.left);
    }
}

// The line after a failed exchange: quiet once no byte has come for a few
// byte times, whatever came before; waited for no longer than the limit.
TEST(QuietLine, QuietAfterAGapWithoutBytesAndNeverBeyondTheLimit) {
    struct Step {
        uint32_t now, count;
        uint32_t quietIn;  // ms until quiet if nothing more comes; 0 = quiet (no longer busy)
    };
    auto play = [](uint32_t start, std::initializer_list<Step> steps) {
        TQuietLine line{start, start, 0};
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << "at " << s.now << " with " << s.count);
            EXPECT_EQ(LineStillBusy(line, s.now, s.count), s.quietIn > 0);
            EXPECT_EQ(LineQuietIn(line, s.now), s.quietIn);
        }
    };
    // Nothing comes: quiet after QuietLineMs.
    play(1000, {{1000, 0, 50}, {1049, 0, 1}, {1050, 0, 0}});
    // Late bytes every 33 ms keep it busy until 50 ms after the last one.
    play(1000, {{1020, 1, 50}, {1053, 2, 50}, {1086, 3, 50}, {1135, 3, 1}, {1136, 3, 0}});
    // Bytes taken meanwhile (a smaller count) are a change too.
    play(0, {{10, 5, 50}, {40, 0, 50}, {89, 0, 1}, {90, 0, 0}});
    // A line that never falls quiet is waited for QuietLineLimitMs at most,
    // also across a wrap of the tick count; near the limit the limit is nearer.
    play(0xFFFFFF00, {{0xFFFFFF20, 1, 50}, {0x000002D0, 39, 24}, {0x000002E7, 40, 1}, {0x000002E8, 41, 0}});
}

TEST(Identity, TheModelAndRatingBytesOfAPacket) {
    Bytes packet(16);
    for (int i = 0; i < 16; ++i) packet[i] = static_cast<uint8_t>(0xA0 + i);
    EXPECT_EQ(PacketIdentity(packet.data()), (TUpsIdentity{0xA5, 0xAB, 0xAC}));
    Bytes shifted(packet);
    shifted.insert(shifted.begin(), 0x00);  // one stray byte in front
    EXPECT_NE(PacketIdentity(shifted.data()), PacketIdentity(packet.data()));
}

}  // namespace

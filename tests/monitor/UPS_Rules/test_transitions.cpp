// Which of the sixteen transition kinds the flag words before and after a
// poll fire.
#include <gtest/gtest.h>

#include "monitor/UPS_Rules.h"

namespace {

constexpr TStatusFlags F(std::initializer_list<TStatusFlag> flags) {
    TStatusFlags s = 0;
    for (TStatusFlag f : flags) s = static_cast<TStatusFlags>(s | FlagBit(f));
    return s;
}

uint16_t K(std::initializer_list<TEventKind> kinds) {
    uint16_t s = 0;
    for (TEventKind k : kinds) s = static_cast<uint16_t>(s | 1u << k);
    return s;
}

}  // namespace

TEST(StatusTransitions, EachWatchedFlagFiresItsPairAndTheSelfTestHoldsBackTheMainsPair) {
    const struct {
        TStatusFlags old, now;
        uint16_t fired;
    } cases[] = {
        {0, 0, 0},
        {F({sfACFail}), F({sfACFail}), 0},
        {0, F({sfACFail}), K({ekACFail})},
        {F({sfACFail}), 0, K({ekUnACFail})},
        // A self-test on mains raises the mains flag with it: no mains event either way.
        {0, F({sfACFail, sfTest}), 0},
        {F({sfACFail, sfTest}), 0, 0},
        {F({sfACFail, sfTest}), F({sfTest}), 0},
        // Mains back just as a self-test starts: the return counts.
        {F({sfACFail}), F({sfTest}), K({ekUnACFail})},
        // A self-test that was running before does not hold back a new failure.
        {F({sfTest}), F({sfACFail}), K({ekACFail})},
        {0, F({sfBattLow}), K({ekBattLow})},
        {F({sfBattLow}), 0, K({ekUnBattLow})},
        {0, F({sfAVR}), K({ekAVR})},
        {F({sfAVR}), 0, K({ekUnAVR})},
        {0, F({sfBoost}), K({ekBoost})},
        {F({sfBoost}), 0, K({ekUnBoost})},
        {0, F({sfBack}), K({ekBack})},
        {F({sfBack}), 0, K({ekUnBack})},
        {0, F({sfFail}), K({ekFail})},
        {F({sfFail}), 0, K({ekUnFail})},
        {0, F({sfOverload}), K({ekOver})},
        {F({sfOverload}), 0, K({ekUnOver})},
        {0, F({sfBedBatt}), K({ekBedBatt})},
        {F({sfBedBatt}), 0, K({ekUnBedBatt})},
        // Flags without a transition of their own.
        {0, F({sfTest, sfOffCountdown, sfShutdownDisplay, sfSchedule, sfGreenOff, sfBeepOff}), 0},
        {0xFFFF & ~F({sfACFail}), 0, K({ekUnBattLow, ekUnAVR, ekUnBoost, ekUnBack, ekUnFail, ekUnOver, ekUnBedBatt})},
        // Several at once, rising and falling.
        {F({sfBoost, sfFail}), F({sfACFail, sfBattLow, sfBack}), K({ekACFail, ekBattLow, ekUnBoost, ekBack, ekUnFail})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "old " << c.old << " new " << c.now);
        EXPECT_EQ(StatusTransitions(c.old, c.now), c.fired);
    }
}

TEST(StatusTransitions, OnlyTheSixteenTransitionKindsCanHaveFired) {
    for (int k = 0; k <= ekLast; ++k)
        EXPECT_EQ(TransitionFired(0xFFFF, static_cast<TEventKind>(k)), k <= ekUnBedBatt) << k;
    EXPECT_FALSE(TransitionFired(0xFFFF, static_cast<TEventKind>(200)));
}

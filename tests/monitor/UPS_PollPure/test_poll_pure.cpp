// The platform-free rules of the poll: the log records of the status
// transitions, the count of failed reads and the time on battery.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/SysUtils.h"
#include "monitor/UPS_PollPure.h"
#include "monitor/UPS_Rules.h"

TEST(PollRules, TransitionsAreRecordedInTableOrderAndTheSelfTestHoldsBackTheMains) {
    const TStatusFlags all = FlagBit(sfACFail) | FlagBit(sfBattLow) | FlagBit(sfAVR) | FlagBit(sfBoost) |
                             FlagBit(sfFail) | FlagBit(sfOverload) | FlagBit(sfBedBatt);
    auto texts = [](TStatusFlags before, TStatusFlags after) {
        std::vector<std::string> out;
        for (const auto& r : TransitionRecords(StatusTransitions(before, after), after))
            out.push_back(std::to_string(r.LogKind) + ":" + r.Text);
        return out;
    };
    EXPECT_EQ(texts(0, all),
              (std::vector<std::string>{"2:Сбой питающей сети.", "2:Батарея разряжена до минимального уровня.",
                                        "2:Режим повышения напряжения питающей сети.", "3:Сбой UPS.",
                                        "3:UPS перегружен.", "3:Батарея нуждается в замене."}));
    EXPECT_EQ(texts(all, FlagBit(sfAVR) | FlagBit(sfBack)),
              (std::vector<std::string>{
                  "1:Работа питающей сети возобновлена.", "1:Минимальный заряд батареи восстановлен.",
                  "1:Напряжение питающей сети повысилось до нормы.", "2:Режим понижения напряжения питающей сети.",
                  "1:Работа UPS восстановлена.", "1:Нагрузка на UPS понизилась до нормы.", "1:Батарея в норме."}))
        << "boost to buck, AVR staying";
    EXPECT_EQ(texts(FlagBit(sfAVR) | FlagBit(sfBack), 0),
              (std::vector<std::string>{"1:Напряжение питающей сети понизилось до нормы."}))
        << "AVR itself has no record";

    const TStatusFlags test = FlagBit(sfTest), mains = FlagBit(sfACFail);
    EXPECT_TRUE(texts(0, mains | test).empty()) << "self-test raising the mains flag";
    EXPECT_TRUE(texts(mains | test, 0).empty()) << "and dropping it";
    EXPECT_TRUE(texts(mains | test, test).empty());
    // Mains back as a self-test starts: the rules run (the transition fired), no record.
    EXPECT_TRUE(TransitionFired(StatusTransitions(mains, test), ekUnACFail));
    EXPECT_TRUE(texts(mains, test).empty());
    EXPECT_TRUE(texts(FlagBit(sfBeepOff), FlagBit(sfGreenOff) | FlagBit(sfSchedule)).empty());
}

TEST(PollRules, TheLinkDropsAtTheFailedReadAfterMaxNoAnswer) {
    for (uint16_t max : {0, 1, 3}) {
        uint16_t count = 0;
        int reads = 0;
        while (!FailedReadDropsLink(max, count)) ++reads;
        EXPECT_EQ(reads, max) << "failed reads tolerated with MaxNoAnswer " << max;
        EXPECT_EQ(count, max);
    }
    uint16_t count = 65535;
    EXPECT_TRUE(FailedReadDropsLink(65535, count));
}

// The time on battery runs on the monotonic count from the start of the
// stretch: across midnight, across the autumn clock change, across a lost
// link (the record zeroed), until mains come back or another UPS answers.
TEST(PollRules, TimeOnBatteryRunsOnTheMonotonicCountFromTheStartOfTheStretch) {
    const double day = 45000;  // some day; fractions are times of day
    const double minute = 1.0 / 1440;
    const uint64_t t0 = 5'000'000'000;  // milliseconds since the system started
    const uint64_t ms = 60'000;         // a minute of them
    TUPSInfoRec ups{1, 'B', 220, 50, 400}, other = ups;
    other.FPower = 600;
    TStatusRec s{};
    TBatteryClock clock;
    // The record is packed: its doubles are read through copies.
    auto start = [&s] { return double(s.FBattStart); };
    auto time = [&s] { return double(s.FBattTime); };
    struct Step {
        const char* what;
        TStatusFlags flags;
        uint64_t tick;
        double now;
        const TUPSInfoRec* ups;
        bool zeroed;  // the record was zeroed before the read (link lost, reload)
        double start, minutes;
    };
    const Step steps[] = {
        {"on mains", 0, t0 - 10 * ms, day + 0.98, &ups, false, 0, 0},
        {"mains fail", FlagBit(sfACFail), t0, day + 0.99, &ups, false, 0.99, 0},
        {"past midnight", FlagBit(sfACFail), t0 + 30 * ms, day + 0.99 + 30 * minute, &ups, false, 0.99, 30},
        {"the clock set back an hour", FlagBit(sfACFail), t0 + 40 * ms, day + 0.99 - 20 * minute, &ups, false, 0.99,
         40},
        {"the clock set forward", FlagBit(sfACFail), t0 + 41 * ms, day + 3.5, &ups, false, 0.99, 41},
        {"after a lost link", FlagBit(sfACFail), t0 + 45 * ms, day + 1.1, &ups, true, 0.99, 45},
        {"a self-test counts", FlagBit(sfACFail) | FlagBit(sfTest), t0 + 46 * ms, day + 1.1, &ups, true, 0.99, 46},
        {"another UPS: its own stretch", FlagBit(sfACFail), t0 + 50 * ms, day + 1.25, &other, true, 0.25, 0},
        {"on it", FlagBit(sfACFail), t0 + 52 * ms, day + 1.25 + 2 * minute, &other, false, 0.25, 2},
        {"mains back", 0, t0 + 53 * ms, day + 1.3, &other, false, 0, 0},
        {"a new stretch", FlagBit(sfACFail), t0 + 60 * ms, day + 1.5, &other, true, 0.5, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.zeroed) s = TStatusRec{};
        s.FFlags = step.flags;
        UpdateBatteryTime(s, clock, step.tick, step.now, *step.ups);
        EXPECT_NEAR(start(), step.start, 1e-9) << "the time of day, no date";
        EXPECT_NEAR(time(), step.minutes * minute, 1e-12);
    }
    EXPECT_TRUE(clock.Running);
    s.FFlags = 0;
    UpdateBatteryTime(s, clock, t0 + 70 * ms, day + 2, other);
    EXPECT_FALSE(clock.Running);
}

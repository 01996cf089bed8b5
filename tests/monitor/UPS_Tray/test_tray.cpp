// The icon and tool tip chosen for a status.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "monitor/UPS_Tray.h"

namespace {

constexpr TStatusFlags Batt = FlagBit(sfACFail), Low = FlagBit(sfBattLow), SelfTest = FlagBit(sfTest),
                       Down = FlagBit(sfOffCountdown), Bed = FlagBit(sfBedBatt), Over = FlagBit(sfOverload),
                       Fail = FlagBit(sfFail);

TEST(GetTrayIconName, BandsAndOverrides) {
    struct {
        TStatusFlags flags;
        float charge;
        const char* name;
    } cases[] = {
        // Bands of the charge cut to a whole percent.
        {0, 0, "AC_000"},
        {0, 12.9f, "AC_000"},
        {0, 13, "AC_025"},
        {0, 37.99f, "AC_025"},
        {0, 38, "AC_050"},
        {0, 62.9f, "AC_050"},
        {0, 63, "AC_075"},
        {0, 87.99f, "AC_075"},
        {0, 88, "AC_100"},
        {0, 100, "AC_100"},
        {0, 100.5f, "AC_100"},
        {Batt, 50, "DC_050"},
        // No band: the icon stays as it is.
        {0, 101, ""},
        {Batt, -1, ""},
        {0, 1e30f, ""},
        {0, NAN, ""},
        {0, -0.5f, "AC_000"},  // cut toward zero
        // A low battery shows the empty band whatever the charge says.
        {Batt | Low, 80, "DC_000"},
        {Low, 101, "AC_000"},
        {Low, -5, "AC_000"},
        // Flags without an icon of their own.
        {FlagBit(sfAVR) | FlagBit(sfBoost) | FlagBit(sfBeepOff), 55, "AC_050"},
        // Each fault alone, also without a band.
        {SelfTest, 55, "TEST"},
        {Down, 55, "DOWN"},
        {Bed, 55, "BEDBATT"},
        {Over, 55, "OVER"},
        {Fail, 55, "FAIL"},
        {Batt | SelfTest, 101, "TEST"},
        // The more serious fault wins.
        {SelfTest | Down, 55, "DOWN"},
        {Down | Bed, 55, "BEDBATT"},
        {Bed | Over, 55, "OVER"},
        {Over | Fail, 55, "FAIL"},
        {Fail | Over | SelfTest, 55, "FAIL"},
        {SelfTest | Bed, 55, "BEDBATT"},
        {0x3FFF, 55, "FAIL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " charge " << c.charge);
        std::string name = "old";
        GetTrayIconName(c.flags, name, c.charge);
        EXPECT_EQ(name, c.name);
    }
}

TEST(GetTrayTip, PrefixAndCharge) {
    struct {
        TStatusFlags flags;
        float charge;
        const char* sep;
        const char* tip;
    } cases[] = {
        {0, 55, ",", "Питание от сети. Заряд: 55,0%"},
        {Batt | Low, 80, ".", "Питание от батареи. Заряд: 80.0%"},
        {0, -1, ",", "Питание от сети. Заряд: -1,0%"},
        {0, 101, ".", "Питание от сети. Заряд: 101.0%"},
        {Batt | SelfTest, 55, ",", "Тестирование. Заряд: 55,0%"},
        {Down, 12.34f, ".", "Ожидание выключения. Заряд: 12.3%"},
        {Bed, 55, ".", "Батарея нуждается в замене! Заряд: 55.0%"},
        {Over, 55, ".", "Перегрузка UPS! Заряд: 55.0%"},
        {Fail | Over | SelfTest, 99.95f, ".", "Сбой UPS! Заряд: 99.9%"},
        {SelfTest | Bed, 55, ".", "Батарея нуждается в замене! Заряд: 55.0%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        std::string tip = "old";
        GetTrayTip(c.flags, tip, c.charge, c.sep);
        EXPECT_EQ(tip, c.tip);
    }
}

TEST(TrayTipWithSuffix, StaysWithinTheField) {
    const std::string tip120(120, 't'), tip200(200, 't');
    struct {
        std::string tip, suffix, want;
    } cases[] = {
        {"Нет связи с UPS!", "", "Нет связи с UPS!"},
        {"Нет связи с UPS!", "B", "Нет связи с UPS! (B)"},
        {tip200, "", tip200.substr(0, 127)},
        // The tip gives way so that the suffix part stays whole.
        {tip120, "B", tip120.substr(0, 123) + " (B)"},
        {tip120, std::string(124, 's'), " (" + std::string(124, 's') + ")"},
        // A suffix part longer than the field is cut like any text.
        {"Tip", std::string(130, 's'), ("Tip (" + std::string(130, 's')).substr(0, 127)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        const std::string got = TrayTipWithSuffix(c.tip, c.suffix);
        EXPECT_EQ(got, c.want);
        EXPECT_LE(got.size(), TrayTipCapacity);
    }
}

}  // namespace

/*
 * Chooses the tray icon's resource name and tool tip from the UPS status flags and charge, and
 * fits a tip with an optional suffix into the icon's tip buffer. Both choosers share one fault
 * table, read through ActiveOverride, so the icon and the tip name the same fault.
 */
#include "monitor/UPS_Tray.h"

#include <cmath>

#include "base/NumberText.h"
#include "monitor/UPS_Rules.h"

namespace {

// The faults that replace the ordinary look, from the least to the most
// serious: the last one present wins.
struct TrayOverride {
    TStatusFlag Flag;
    const char* IconName;
    const char* TipPrefix;
};
constexpr TrayOverride TrayOverrides[] = {
    {sfTest, "TEST", "Тестирование. Заряд: "},
    {sfOffCountdown, "DOWN", "Ожидание выключения. Заряд: "},
    {sfBedBatt, "BEDBATT", "Батарея нуждается в замене! Заряд: "},
    {sfOverload, "OVER", "Перегрузка UPS! Заряд: "},
    {sfFail, "FAIL", "Сбой UPS! Заряд: "},
};

// Scans the whole table and keeps the last flag that is set, so with sfTest and sfFail both
// present the result is the sfFail entry.
const TrayOverride* ActiveOverride(TStatusFlags Flags) {
    const TrayOverride* active = nullptr;
    for (const TrayOverride& o : TrayOverrides)
        if (HasFlag(Flags, o.Flag)) active = &o;
    return active;
}

// The band of a charge cut to a whole percent, or nullptr outside 0..100.
const char* ChargeBand(float Charge) {
    const double whole = std::trunc(static_cast<double>(Charge));
    // Written as a negated range test so that NaN, for which every comparison is false, also gets
    // no band.
    if (!(whole >= 0 && whole <= 100)) return nullptr;
    const int percent = static_cast<int>(whole);
    // Each band takes the percents nearest to its quarter: 12 gives "000", 37 gives "025", 38
    // gives "050", and 88 and up give "100".
    if (percent <= 12) return "000";
    if (percent <= 37) return "025";
    if (percent <= 62) return "050";
    if (percent <= 87) return "075";
    return "100";
}

}  // namespace

void GetTrayIconName(TStatusFlags Flags, std::string& Name, float Charge) {
    Name.clear();
    const char* band = HasFlag(Flags, sfBattLow) ? "000" : ChargeBand(Charge);
    if (band) Name = std::string(HasFlag(Flags, sfACFail) ? "DC_" : "AC_") + band;
    // Applied last, so a fault icon replaces the source-and-band name even when the charge had no
    // band.
    if (const TrayOverride* o = ActiveOverride(Flags)) Name = o->IconName;
}

void GetTrayTip(TStatusFlags Flags, std::string& Tip, float Charge, std::string_view DecimalSeparator) {
    const TrayOverride* o = ActiveOverride(Flags);
    if (o)
        Tip = o->TipPrefix;
    else
        Tip = HasFlag(Flags, sfACFail) ? "Питание от батареи. Заряд: " : "Питание от сети. Заряд: ";
    Tip += FormatOneDecimal(Charge, DecimalSeparator);
    Tip += '%';
}

std::string TrayTipWithSuffix(std::string_view Tip, std::string_view Suffix) {
    std::string part;
    if (!Suffix.empty()) part = " (" + std::string(Suffix) + ")";
    std::string out;
    // Example: a 130-character tip with suffix "abc" gives the 6-character part " (abc)", so the
    // tip is cut to 121 characters and the total is exactly 127.
    if (part.size() <= TrayTipCapacity)
        out = std::string(Tip.substr(0, TrayTipCapacity - part.size())) + part;
    else
        out = std::string(Tip) + part;
    if (out.size() > TrayTipCapacity) out.resize(TrayTipCapacity);
    return out;
}

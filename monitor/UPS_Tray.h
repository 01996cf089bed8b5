// The notification-area icon's look for a status: which icon resource and
// which tool tip.  Pure choices; the monitor object sets them on the icon.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shared/UPS_Types.h"

// szTip of the icon holds this many characters before its terminating zero.
constexpr std::size_t TrayTipCapacity = 127;

// The icon resource for a status: "AC_"/"DC_" and the charge band ("000",
// "025", "050", "075", "100"; "000" whenever the battery is low), then the
// fault icons "TEST", "DOWN", "BEDBATT", "OVER", "FAIL", the later one
// winning.  Empty when the charge has no band and no fault applies: the icon
// is then left as it is.
void GetTrayIconName(TStatusFlags Flags, std::string& Name, float Charge);

// The tool tip for a status: the power source or the most serious fault, then
// the charge with one decimal and the user's decimal separator, and "%".
void GetTrayTip(TStatusFlags Flags, std::string& Tip, float Charge, std::string_view DecimalSeparator);

// The text that goes into szTip: the tip, and " (" + Suffix + ")" when a
// suffix is given, within TrayTipCapacity characters.  When the whole is too
// long the tip is shortened so that the suffix part stays whole; a suffix part
// that alone is too long is cut at the end like any text.
std::string TrayTipWithSuffix(std::string_view Tip, std::string_view Suffix);

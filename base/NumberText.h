// Numbers as text, for both programs: the general format that event
// expressions store and macros expand to, the reading of a typed or stored
// number, and the patterns of the gauges, the event editor and the tray tip.
// One home, so that a number the panel stores and one the monitor writes can
// never be written or rounded differently.  No platform header: this unit
// builds natively too.
#pragma once

#include <string>
#include <string_view>

// A number format.  Only the decimal separator matters to the general format;
// there is never a thousands separator in it.
struct TFormatSettings {
    char DecimalSeparator;
    char ThousandSeparator;  // 0: none
};

// The format of the numbers inside event expressions: "." whatever the user's
// regional settings are, so both programs read what the other wrote.  A
// constant, ready before any code of the program runs.
inline constexpr TFormatSettings DotFormatSettings = {'.', 0};

// General format, 15 significant digits: trailing zeros dropped, no decimal
// separator for whole numbers; exponent form ("1E-6", "1.5E20", "-2E-300")
// below 0.00001 and from 1E15 up, judged after the rounding to 15 digits.
// Infinities and NaN give "INF", "-INF" and "NAN"; zero of either sign "0".
std::string FloatToStr(double Value, const TFormatSettings& Settings);

// Reads a decimal number: optional blanks, sign, digits with at most one
// decimal separator (at least one digit), optional exponent "E"/"e" with sign
// and digits, optional blanks; nothing else.  A value too large for a Double
// is no number; one too small becomes 0.
bool TryStrToFloat(std::string_view Text, double& Value, const TFormatSettings& Settings);
double StrToFloatDef(std::string_view Text, double Default, const TFormatSettings& Settings);

// The number in a pattern: 0 is a digit always shown, # a digit shown only
// when significant, the first point the decimal separator; the value's
// decimal text of 15 significant digits is rounded (half away from zero) to
// the pattern's last digit.  Text before the first and after the last of
// these is copied as it stands.  An empty pattern, values of 1E18 and more
// and the non-finite ones are written in the general format; a result that
// rounds to zero has no sign.
std::string FormatFloat(std::string_view Pattern, double Value, std::string_view DecimalSeparator);

// The pattern "0.0" with the given decimal separator: the gauges' and the
// event editor's numbers, the tray tip's charge and the formatted macros.
std::string FormatOneDecimal(double Value, std::string_view DecimalSeparator);

// The text a number is stored as in an event expression: the general format
// with the dot.  False when that text would read back as no number (the
// largest values round beyond the range of a Double at 15 digits), so that
// such a number is refused instead of stored.
bool StoredNumberText(double Value, std::string& Text);

// The text work behind the user's event rules and stored commands: the
// threshold expressions, the "$" value names in action texts, the command
// line of the program-start action and the hexadecimal data of a UPS command.
// Everything here is a pure function of its arguments; the monitor object
// forwards its methods of the same names with its current status, and the
// user's regional settings come in as a TUserLocale (UPS_RulesWin.h reads
// them from Windows).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/UPS_Types.h"

// The operator texts of an expression, indexed by TExprOp.
inline constexpr std::array<std::string_view, 6> ExprOpTexts = {"=", ">", ">=", "<", "<=", "<>"};

// The value of a status by its index in ParamNames (0..6): the six measured
// values widened from single precision, ACFTIME as its day fraction.
// Throws ERangeError for an index outside the table.
double ParamValue(const TStatusRec& Status, std::size_t Index);

// A double narrowed to single precision with the IEEE rounding: a magnitude
// beyond the single range becomes an infinity of its sign.
float ToSingle(double Value);

// One comparison, the value on the left.  An operator outside TExprOp is false.
bool CompareValues(TExprOp Op, float Value, float Threshold);

// The edge-triggered threshold test of an expression rule, on the text that
// ExpandMacros(..., false) made of its expression: true exactly when the
// comparison is false for Old and true for New.  A text that does not parse
// is false and never reports anything; a threshold beyond the single range
// compares as an infinity.
bool EvalExpression(const TStatusRec& Old, const TStatusRec& New, std::string_view Expression);

// The sixteen watched transitions of one poll from the flag words before and
// after it: bit n stands for TEventKind n (ekACFail 0 .. ekUnBedBatt 15).  A
// flag that becomes set fires the even kind of its pair, one that becomes
// clear the odd kind.  A self-test moves the mains flag without a mains event:
// ekACFail needs sfTest clear after the poll, ekUnACFail clear before it.
uint16_t StatusTransitions(TStatusFlags Old, TStatusFlags New);

constexpr bool TransitionFired(uint16_t Transitions, TEventKind Kind) {
    return Kind <= ekUnBedBatt && (Transitions >> Kind & 1u) != 0;
}

// A time of day; the hours run 0..23.
struct TTimeOfDay {
    uint16_t Hour, Minute, Second, Millisecond;
};

// The time-of-day part of a day count, rounded to whole milliseconds: whole
// days are dropped and a negative count counts by its magnitude.  A count that
// is no finite number gives midnight.
TTimeOfDay DayFractionToTime(double Days);

// What the formatted expansion needs of the user's regional settings.
struct TUserLocale {
    std::string DecimalSeparator = ".";
    // The time in the user's long time format.  When it is empty or gives an
    // empty text (the platform failed), the time reads H:MM:SS.
    std::function<std::string(const TTimeOfDay&)> LongTime;
};

// Replaces each "$" + name of ParamNames (case-sensitive) by the value of
// that name in Status.  Formatted (balloon, program and log texts): "0.0"
// with the user's separator, ACFTIME in the user's long time format.
// Unformatted (expressions): the general format with DotFormatSettings,
// ACFTIME as its day fraction.  A "$" followed by no name stays.  Inserted
// value texts are never searched again, so a time format holding a "$" name
// cannot make the expansion run forever.
std::string ExpandMacros(std::string_view Text, bool Formatted, const TStatusRec& Status, const TUserLocale& Locale);

// Splits the command line of the program-start action into the program and
// its parameters: leading blanks go; a program in double quotes runs to the
// next double quote, otherwise to the first blank (either to the end of the
// line when the closing character is missing); both parts are trimmed of
// blanks.  A blank is the space character.
void SplitCommandLine(std::string_view CommandLine, std::string& Program, std::string& Parameters);

// The data bytes of a stored command's hexadecimal text: every blank (the
// space character) is removed and the rest read from the left as pairs of
// hexadecimal digits, either case, high half first.  Always yields half the
// length of the blank-free text, rounded down (a trailing odd character is
// dropped unread).  From the first pair that is not two hexadecimal digits on,
// the bytes are 0 and the result is false.
bool HexTextToBytes(std::string_view Text, std::vector<uint8_t>& Bytes);

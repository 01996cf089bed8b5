// The platform-free part of the monitor object: periods raised to their
// bounds (shared/UPS_Names.h), settings range checks, text helpers and the
// device-log escaping.  No platform header, so it builds natively too and
// runs under the sanitizers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/UPS_Names.h"

// A period below its bound is raised to the bound.
constexpr uint32_t RaisePeriod(uint32_t value, uint32_t lowest) { return value < lowest ? lowest : value; }

// Settings values as the profile file gives them (signed integers) checked into
// the properties' ranges: anything outside raises ERangeError.
uint32_t SettingCardinal(int value);
uint16_t SettingWord(int value);

// Blanks and control characters (everything up to the blank) removed at the
// start (Trim of the class library takes them off both ends).
std::string TrimLeftBlanks(std::string_view s);
// The file-name part of a path: everything after the last backslash, slash or colon.
std::string ExtractFileName(std::string_view path);

// One piece of device-log output for a text: printable bytes (32..126) as they
// are, a carriage return that ends the text as the line end, every other byte
// as two upper-case hexadecimal digits; each run of such bytes is enclosed in
// "[$" and "]".
std::string EscapeDevLogText(std::string_view text);

// The text of the box that reports an escaping exception (code page 1251).
std::string FatalErrorText(std::string_view message);

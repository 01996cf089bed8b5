// The day-count time form used in records and settings: days since
// 30 December 1899, local time; the fraction is the time of day.
// Platform-free; on Windows the clock is the platform's local time.
#pragma once

#include <string>
#include <string_view>

using TDateTime = double;

struct TDateTimeFields {
    int Year, Month, Day;                   // 1..9999, 1..12, 1..31
    int Hour, Minute, Second, MilliSecond;  // 0..23, 0..59, 0..59, 0..999
};

TDateTime Now();   // local date and time, to the millisecond
TDateTime Date();  // today, time 0
TDateTime Time();  // the time of day now, date 0

// Invalid fields raise EConvertError; the Try forms return false instead.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);

// Rounded to the millisecond.  Before the epoch the whole days count back and
// the fraction still counts forward from midnight (-1.25 is 29 Dec 1899 06:00).
// A value that is no number or lies outside the years 1..9999 raises EConvertError.
TDateTimeFields DecodeDateTime(TDateTime value);

// What a short date pattern ("dd.MM.yyyy", "M/d/yyyy") says of the fields.
struct TDatePattern {
    // 'd', 'm' and 'y' in the pattern's order, a letter that repeats the field
    // before it ("dd") once.
    std::string Fields;
    // The first character that is no letter and no blank; 0 when none.
    char Separator = 0;
};
// Letters of either case count; quoted literals ('...' or "...") are skipped.
TDatePattern ScanDatePattern(std::string_view Pattern);

// Reading dates and times typed in a locale's formats (the formats come from
// the platform on Windows; these parts need none).
//  - datePattern: a short date pattern ("dd.MM.yyyy", "M/d/yyyy"); the order of
//    day, month and year and the separator are taken from it.  A year of one or
//    two digits lies within 50 years of currentYear.
//  - a time is hours:minutes[:seconds] with the given separator, optionally
//    followed or preceded by the locale's AM/PM designator (or "AM"/"PM").
bool TryParseDate(std::string_view text, std::string_view datePattern, int currentYear, TDateTime& out);
bool TryParseTime(std::string_view text, char timeSeparator, std::string_view am, std::string_view pm, TDateTime& out);
// A date, optionally followed by blanks and a time.
bool TryParseDateTime(std::string_view text, std::string_view datePattern, int currentYear, char timeSeparator,
                      std::string_view am, std::string_view pm, TDateTime& out);

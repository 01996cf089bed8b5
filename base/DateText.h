// Dates and times as text in the user's locale: the short date format and the
// long time format; the locale's other texts.  Texts are in the ANSI code page
// (1251 on the target).
#pragma once

#include <windows.h>

#include <string>

#include "base/DateTime.h"

// A text of the user's locale (LOCALE_S...); empty when the platform gives none.
std::string LocaleText(LCTYPE What);
// The decimal separator of the calling thread's locale, which is the user's
// own unless the program chose another; "." when the platform gives none.
std::string UserDecimalSeparator();

std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
// The date, then a blank and the time unless the time is exactly midnight.
std::string DateTimeToStr(TDateTime value);

// Texts in those formats back to values; false when the text is none.
bool TryStrToDate(const std::string& text, TDateTime& out);
bool TryStrToTime(const std::string& text, TDateTime& out);
bool TryStrToDateTime(const std::string& text, TDateTime& out);

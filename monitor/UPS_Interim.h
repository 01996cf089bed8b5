// INTERIM: stand-ins for pieces of the class-library layer (base/) that are
// being written on another branch.  Each one goes as soon as its real
// counterpart lands; the names differ from the real ones on purpose, so that
// nothing collides in the meantime.
#pragma once

#include <windows.h>

#include <string>

#include "UtilWindow.h"

// base/UtilWindow: the utility window.
HWND InterimAllocateHWnd(TWndMethod method);
void InterimDeallocateHWnd(HWND wnd);

// base/IniFiles: profile-file reads (a value that is no number reads as the default).
std::string InterimIniReadString(const std::string& file, const char* section, const char* key, const std::string& def);
int InterimIniReadInteger(const std::string& file, const char* section, const char* key, int def);

// base/DateTime: the current local date and time in days since 30 December 1899,
// and its text in the user's short date and long time formats (no time at midnight).
double InterimNow();
std::string InterimDateTimeToStr(double t);

// base/Text: code page 1251 to UTF-16.
std::wstring InterimWide1251(const std::string& s);

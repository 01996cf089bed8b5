// INTERIM: stand-ins for pieces of the shared layers (base/, shared/) that are
// being written on other branches.  Each one goes as soon as its real
// counterpart lands; the names differ from the real ones on purpose, so that
// nothing collides in the meantime.
#pragma once

#include <windows.h>

#include <cstdint>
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

// shared/UPS_Proc: data folder, access for everyone, switches.
std::string InterimGetDataPath(HWND owner, const std::string& suffix);
void InterimSetFileFullAccess(const std::string& path);
std::string InterimGetSwitchValue(const std::string& name, const std::string& def);

// shared/UPS_Sync: one end of the pipe, and the pipe's name (without "\\.\pipe\").
struct TInterimPipeEndpoint {
    HANDLE FHandle;
    OVERLAPPED FOverlapped;
};
std::string InterimPipeName(const std::string& suffix);

// shared data files: the 10-byte header, written and accepted.
enum TInterimFileKind : uint8_t { ifkEvents = 0, ifkCommands = 1, ifkStat = 2, ifkLog = 3 };
constexpr std::size_t InterimHeaderSize = 10;
void InterimMakeHeader(uint8_t out[InterimHeaderSize], uint8_t kind);
bool InterimHeaderAccepted(const uint8_t* p, std::size_t n, uint8_t kind);

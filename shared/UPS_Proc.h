// Data folder, switches, version text and file access.
//
// The version text and the switch parsing need no platform call and build
// natively too; the rest asks the platform and exists only in the Windows
// build.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// "0.43b": the minor number is the data files' format version.
std::string GetVersionText();

// Splits a command line the way the programs see their arguments: blanks
// and control characters separate arguments, double quotes group text with
// blanks and are removed; a backslash is an ordinary character.  The first
// element is the program itself.
std::vector<std::string> SplitCommandLine(std::string_view CmdLine);

// Looks the switch Name (with its slash, such as "/Suffix") up among Args
// (the arguments after the program itself), in order; the first match wins.
// The key of an argument ends at its first ":" or, when there is none, its
// first "="; a separator in the first place, or none, makes the whole
// argument the key.  Keys compare with Name regardless of the case of a..z.
// On a match Value is the text after the separator (empty when there is
// none) and the result is true.
bool FindSwitchIn(const std::vector<std::string>& Args, std::string_view Name, std::string& Value);

#ifdef _WIN32
#include <windows.h>

// The data folder, ending with a backslash: the common application-data
// folder + "Ravek\", or the program's own folder when the shell cannot tell;
// then Suffix + "\" when Suffix is not empty.  Creates no folder of its own
// ("create" is asked of the shell only for the common folder itself).
// OwnerWindow owns any window the shell may show.
std::string GetDataPath(HWND OwnerWindow, const std::string& Suffix);

// Sets the access list of an existing file or folder of the data folder:
// full control for the user this program runs as, the administrators and the
// system, read for the other users, nothing inherited from above; a folder
// passes the list on to what is made in it later. Other users thus cannot
// change the rules, commands and settings that the monitor acts on. True when
// set, and on a volume without access lists, where there is nothing to set.
bool SetFileFullAccess(const std::string& Path);

// FindSwitchIn over this process's command line.
bool FindSwitch(const std::string& Name, std::string& Value);
// The switch's value, or Default when it is not given.
std::string GetSwitchValue(const std::string& Name, const std::string& Default);

// The platform's version record (platform id, major and minor version); all
// zero when the platform does not tell.
OSVERSIONINFOA GetPlatformVersion();
#endif

// Code page 1251 text (records, files, literals) meeting the wide platform
// functions that put text on the screen.
//
// Paths are the system's text too.  Every path the programs hold is a
// std::string in 1251, whatever the user's code page, like the texts paths
// are built from ("/Suffix", "DevLog", the rules' command lines, the data
// file names).  A path meets the platform only through the wide calls, its
// text converted by Cp1251ToWide (base/Paths.h: files, folders, profile
// files, registry values, the shell, new processes); a path the platform
// gives comes in through WidePathToCp1251.  Where the user's code page is
// 1251 the narrow calls did exactly this; elsewhere Cyrillic paths work as
// well, and a path that 1251 cannot hold fails rather than naming another
// file.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

std::wstring Cp1251ToWide(std::string_view text);
// Characters that 1251 cannot hold become '?', or the look-alike letter the
// platform knows for some ("é" becomes "e"): right for text, not for paths.
std::string WideToCp1251(std::wstring_view text);

// A path from the platform (a module's file, a folder the shell names, a
// found file, the command line) in 1251.  A character that 1251 cannot hold
// becomes '?' itself, never a look-alike letter ("é" is not "e": that would
// be another file); '?' may stand in no file or folder name, so every file
// call on such a path fails.
std::string WidePathToCp1251(std::wstring_view path);

// Only for what the platform keeps in the system code page on the programs'
// behalf, the text of profile files: their 1251 bytes go through it to the
// wide calls and come back unchanged, as through the narrow calls.  Never
// for paths or for text on the screen.
std::wstring SystemCodePageToWide(std::string_view bytes);
std::string WideToSystemCodePage(std::wstring_view text);
// A window's text (a caption, a control's text), whole; empty when the
// window has none or is no window.
std::wstring WindowTextW(HWND Wnd);
// The same in 1251.
std::string WindowText1251(HWND Wnd);

// MessageBoxW with 1251 text and caption.
int MessageBox1251(HWND owner, const std::string& text, const std::string& caption, UINT flags);

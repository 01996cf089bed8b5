// The shell's open call for a 1251 path (see base/Paths.h).  Apart from the
// file calls, so that only a program that opens something through the shell
// needs the shell's library: without it the data folder falls back to the
// program's own.
#pragma once

#include <windows.h>

#include <string>

// Opens File, a program, document or address, with Parameters (none when
// empty); the result is ShellExecuteW's.
HINSTANCE ShellExecute1251(HWND Owner, const std::string& File, const std::string& Parameters, int Show);

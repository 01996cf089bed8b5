/*
 * Converts the file and parameters from 1251 and calls ShellExecuteW with the open verb, passing
 * no parameters when they are empty.
 */
#include "base/Shell.h"

#include <shellapi.h>

#include "base/Text.h"

HINSTANCE ShellExecute1251(HWND Owner, const std::string& File, const std::string& Parameters, int Show) {
    const std::wstring parameters = Cp1251ToWide(Parameters);
    return ShellExecuteW(Owner, L"open", Cp1251ToWide(File).c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                         nullptr, Show);
}

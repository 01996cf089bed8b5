// Help lookup by context: the help document at the anchor of the context.
#pragma once

#include <windows.h>

#include <string>

class THelpForm;

// The main window's help: MainForm's data folder, window and help form.
void ShowHelp(int HelpContext);

// The same for any data folder (with its trailing backslash), owner of the
// boxes and place that keeps the one help form.
void ShowHelpIn(const std::string& DataDir, HWND Owner, THelpForm*& Slot, int HelpContext);

// DataDir + "DOC\ravek.htm".
std::string HelpFileName(const std::string& DataDir);

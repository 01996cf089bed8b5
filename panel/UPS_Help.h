// Help lookup by context: the help document at the anchor of the context.
#pragma once

#include <windows.h>

#include <string>

class THelpForm;

// The help document of DataDir (with its trailing backslash) at the anchor of
// HelpContext, in the one help form that Slot keeps (made there when it holds
// none); Owner owns the boxes that report a failure.
void ShowHelp(const std::string& DataDir, HWND Owner, THelpForm*& Slot, int HelpContext);

// DataDir + "DOC\ravek.htm".
std::string HelpFileName(const std::string& DataDir);

// CmdProbe.exe is Ravek.exe with a door for the command list's tests:
// messages to its main window do on its own thread what the tests cannot do
// from outside (a list view's rows hold pointers).
#pragma once

#include <windows.h>

enum TCmdProbeMessage : UINT {
    CmdProbeSelect = WM_APP + 50,  // wParam: row of lvCommands to select, -1: none
    CmdProbeCaption,               // wParam: row; result: a global atom of its caption (the caller deletes it)
    CmdProbeRowId,                 // wParam: row; result: the row's identifier
    CmdProbeSetEvent,              // wParam: action; lParam: a CmdProbeParameter; replaces the event list
    CmdProbeCommandCount,          // result: the size of the command list
};

// The parameter texts of the one event of CmdProbeSetEvent, by index.
constexpr const char* CmdProbeParameters[] = {"7", "07", " 8"};

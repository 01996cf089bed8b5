// RavekProbe.exe is Ravek.exe with a door for the tests: messages to its main
// window call the main window's operations as its pages do, on its own
// thread, and answer with their results.
#pragma once

#include <windows.h>

enum TProbeMessage : UINT {
    ProbeReload = WM_APP + 1,  // wParam: TReloadKind; result: SendReload's
    ProbeTestEvent,            // wParam: event identifier; result: SendTestEvent's
    ProbeShowWait,             // wParam: disable the main window; lParam: non-zero: with ProbeWaitText
    ProbeIsWaiting,            // result: IsWaiting
    ProbeHideWait,
    ProbeSelectPage,  // wParam: page index
    ProbeSnapshot,    // wParam n: the main window's picture to %RAVEK_SNAPSHOT_DIR%\ravek<n>.bmp
    ProbeFocusRow,    // wParam: a list view's identifier; lParam: the row to select, -1 none; the list takes the focus
};

// The text ProbeShowWait puts on the wait window, in UTF-16.
constexpr wchar_t ProbeWaitText[] = L"\u041F\u0440\u043E\u0432\u0435\u0440\u043A\u0430";  // "Проверка"

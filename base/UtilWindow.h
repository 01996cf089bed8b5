// The utility window: class "TPUtilWindow", top-level, never shown, zero size,
// tool-window style, no parent; its procedure reaches a method of an object.
#pragma once

#include <windows.h>

#include "Classes.h"

struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// The method does its own default processing (DefWindowProc) where it wants it.
using TWndMethod = TEvent<void(TMessage&)>;

HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND wnd);

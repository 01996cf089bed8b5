// The utility window: class "TPUtilWindow", top-level, never shown, zero size,
// tool-window style, no parent; its procedure reaches a method of an object.
#pragma once

#include <windows.h>

#include "base/Classes.h"

struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// The method does its own default processing (DefWindowProc) where it wants it.
using TWndMethod = TEvent<void(TMessage&)>;

// Raises Exception when the window cannot be made.  The method sees no message
// of the window's creation; it may free its own window from inside a call.
HWND AllocateHWnd(TWndMethod method);
// Unbinds, then destroys; the destruction messages get the default handling.
void DeallocateHWnd(HWND wnd);

// An exception escaping a bound method is not let through the platform's
// frames: the window procedure keeps it (the first one, per thread) and
// answers 0.  The message loop raises it again after the dispatch, so it
// reaches the loop's own handler as if the method had been called directly.
LRESULT DispatchMessageChecked(const MSG& msg);  // DispatchMessageW, then RaiseWndProcException
void RaiseWndProcException();                    // raises the kept exception, if any
// For window procedures of other classes: called in a catch block, keeps the
// exception being handled the same way.
void KeepWndProcException();

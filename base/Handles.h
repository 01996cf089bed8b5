// Owners of the platform's handles, one kind per release function.  A handle
// whose life is local, or that one object holds, goes into one of these
// instead of being let go by hand on every path out.
#pragma once

#include <windows.h>

#include "base/Owner.h"

// Most kinds hold nullptr when empty, and nullptr is their only non-handle.
template <class H> struct TNullEmptyKind {
    using THandle = H;
    static H None() { return nullptr; }
    static bool Valid(H Handle) { return Handle != nullptr; }
};

// CloseHandle.  Files and pipes report a failed open with
// INVALID_HANDLE_VALUE, most other kernel objects with nullptr; neither is
// ever closed.  The empty value differs, so that an empty owner holds what
// its opening call's failure would: INVALID_HANDLE_VALUE is also the current
// process's pseudo-handle, and must not stand in for a process or token.
struct TCloseHandleKind {
    using THandle = HANDLE;
    static bool Valid(HANDLE Handle) { return Handle && Handle != INVALID_HANDLE_VALUE; }
    static void Free(HANDLE Handle) { CloseHandle(Handle); }
};
struct TFileHandleKind : TCloseHandleKind {
    static HANDLE None() { return INVALID_HANDLE_VALUE; }
};
struct TKernelHandleKind : TCloseHandleKind {
    static HANDLE None() { return nullptr; }
};
// Files, pipes, devices (CreateFile, CreateNamedPipe).
using TFileHandle = TOwner<TFileHandleKind>;
// Events, tokens, processes, threads.
using TKernelHandle = TOwner<TKernelHandleKind>;

// FindClose, for FindFirstFile's search.
struct TFindHandleKind {
    using THandle = HANDLE;
    static HANDLE None() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE Handle) { return Handle != INVALID_HANDLE_VALUE; }
    static void Free(HANDLE Handle) { FindClose(Handle); }
};
using TFindHandle = TOwner<TFindHandleKind>;

// RegCloseKey.
struct TRegKeyKind : TNullEmptyKind<HKEY> {
    static void Free(HKEY Key) { RegCloseKey(Key); }
};
using TRegKey = TOwner<TRegKeyKind>;

// FreeLibrary, for LoadLibrary's module.
struct TLibraryKind : TNullEmptyKind<HMODULE> {
    static void Free(HMODULE Module) { FreeLibrary(Module); }
};
using TLibrary = TOwner<TLibraryKind>;

// DestroyMenu, for a menu no window holds (a window's menu goes with it).
struct TMenuKind : TNullEmptyKind<HMENU> {
    static void Free(HMENU Menu) { DestroyMenu(Menu); }
};
using TMenuHandle = TOwner<TMenuKind>;

// DeleteObject, for pens, brushes, fonts and bitmaps.  A drawing object must
// no longer be selected into a device context when its owner ends.
template <class H> struct TGdiObjectKind : TNullEmptyKind<H> {
    static void Free(H Object) { DeleteObject(Object); }
};
template <class H> using TGdiObject = TOwner<TGdiObjectKind<H>>;
using TPenHandle = TGdiObject<HPEN>;
using TBrushHandle = TGdiObject<HBRUSH>;
using TFontHandle = TGdiObject<HFONT>;
using TBitmapHandle = TGdiObject<HBITMAP>;

// An object selected into a context for a scope, the one it replaced put back
// when the scope ends: a context must not be given back, nor an object of
// ours deleted, while the one holds the other.
class TSelection {
public:
    TSelection(HDC Dc, HGDIOBJ Object) : FDC(Dc), FOld(SelectObject(Dc, Object)) {}
    ~TSelection() {
        if (FOld && FOld != HGDI_ERROR) SelectObject(FDC, FOld);
    }
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;

private:
    HDC FDC;
    HGDIOBJ FOld;
};

// The font a control draws its text in (none: the system font).
inline HGDIOBJ ControlFont(HWND Control) { return reinterpret_cast<HGDIOBJ>(SendMessageW(Control, WM_GETFONT, 0, 0)); }

// DeleteDC, for a context made by CreateCompatibleDC or CreateDC.
struct TMemoryDCKind : TNullEmptyKind<HDC> {
    static void Free(HDC Dc) { DeleteDC(Dc); }
};
using TMemoryDC = TOwner<TMemoryDCKind>;

// ReleaseDC, for a window's context from GetDC: given back to its window.
struct TWindowDCKind : TNullEmptyKind<HDC> {
    HWND Window = nullptr;
    void Free(HDC Dc) const { ReleaseDC(Window, Dc); }
};
using TWindowDC = TOwner<TWindowDCKind>;

// The context of Window's client area (empty when none can be had).
inline TWindowDC ClientDC(HWND Window) {
    TWindowDCKind kind;
    kind.Window = Window;
    return TWindowDC(GetDC(Window), kind);
}

// EndPaint, for the context a WM_PAINT handler gets from BeginPaint: the
// window's update region stays invalid, and WM_PAINT comes again and again,
// until it is given back.
class TPaintDC {
public:
    explicit TPaintDC(HWND Window) : FWindow(Window), FDC(BeginPaint(Window, &FPaint)) {}
    ~TPaintDC() { EndPaint(FWindow, &FPaint); }
    TPaintDC(const TPaintDC&) = delete;
    TPaintDC& operator=(const TPaintDC&) = delete;
    HDC Get() const { return FDC; }

private:
    HWND FWindow;
    PAINTSTRUCT FPaint{};
    HDC FDC;
};

// Pieces the panel's test programs share: the entry of a Ravek.exe with a
// test door, running messages for a while, and a picture of a window as it
// is on the screen.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/Forms.h"
#include "panel/UPS_Main.h"

// Ravek.exe's own start, with `door` subclassing the main window so that a
// test can ask it things through messages of its own; the door's reference
// data is the TMainForm.
inline int RunPanelProbe(SUBCLASSPROC door) {
    Application.Initialize();
    Application.ShowMainForm = false;
    auto form = std::make_unique<TMainForm>();
    Application.MainForm = form.get();
    SetWindowSubclass(form->Handle(), door, 1, reinterpret_cast<DWORD_PTR>(form.get()));
    Application.Run();
    RemoveWindowSubclass(form->Handle(), door, 1);
    form.reset();
    Application.MainForm = nullptr;
    return 0;
}

// A panel made in this process takes `program` (a fake monitor's stand-in)
// for the monitor it links to.
inline void TrustMonitorProgram(const std::wstring& program) {
    static std::wstring trusted;
    trusted = program;
    MonitorProgram = [] { return trusted; };
}

// Runs this thread's messages for a while: windows draw themselves, the
// screen gets the drawing.
inline void PumpFor(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    MSG msg;
    while (GetTickCount() < end) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

// The window's picture as it is on the screen, as a 24-bit BMP file.
inline bool WindowSnapshot(HWND wnd, const std::string& path) {
    RECT r;
    GetWindowRect(wnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFOHEADER bi{sizeof bi, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
    std::vector<char> bits(stride * static_cast<DWORD>(h));
    GetDIBits(mem, bmp, 0, static_cast<UINT>(h), bits.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + sizeof bi + bits.size()), 0, 0,
                        static_cast<DWORD>(sizeof fh + sizeof bi)};
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD n;
    const bool ok = WriteFile(f, &fh, sizeof fh, &n, nullptr) && WriteFile(f, &bi, sizeof bi, &n, nullptr) &&
                    WriteFile(f, bits.data(), static_cast<DWORD>(bits.size()), &n, nullptr);
    CloseHandle(f);
    return ok;
}

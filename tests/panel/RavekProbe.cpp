// Ravek.exe with the test door of Probe.h.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "Forms.h"
#include "Probe.h"
#include "Text.h"
#include "UPS_Main.h"

namespace {

// The window's picture as it is on the screen, as a 24-bit BMP file.
bool Snapshot(HWND wnd, const std::string& path) {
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

LRESULT CALLBACK ProbeProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    TMainForm& form = *MainForm;
    switch (msg) {
    case ProbeReload: return form.SendReload(static_cast<TReloadKind>(wp));
    case ProbeTestEvent: return form.SendTestEvent(static_cast<uint32_t>(wp));
    case ProbeShowWait:
        form.ShowWait(wp != 0, lp ? WideToCp1251(ProbeWaitText) : std::string());
        return 1;
    case ProbeIsWaiting: return form.IsWaiting();
    case ProbeHideWait:
        form.HideWait();
        return 1;
    case ProbeSelectPage:
        form.pcMain.SetActivePageIndex(static_cast<int>(wp));
        UpdateWindow(wnd);
        return 1;
    case ProbeSnapshot: {
        char dir[MAX_PATH + 1] = {};
        GetEnvironmentVariableA("RAVEK_SNAPSHOT_DIR", dir, MAX_PATH);
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return Snapshot(wnd, std::string(dir) + "\\ravek" + std::to_string(wp) + ".bmp");
    }
    default: return DefSubclassProc(wnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Application.Initialize();
    Application.ShowMainForm = false;
    auto form = std::make_unique<TMainForm>();
    Application.MainForm = form.get();
    SetWindowSubclass(form->Handle(), ProbeProc, 1, 0);
    Application.Run();
    RemoveWindowSubclass(form->Handle(), ProbeProc, 1);
    form.reset();
    Application.MainForm = nullptr;
    return 0;
}

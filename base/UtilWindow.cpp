#include "base/UtilWindow.h"

#include <exception>
#include <string>

#include "base/SysUtils.h"

namespace {

const wchar_t UtilWindowClass[] = L"TPUtilWindow";

// The first exception that escaped a bound method and awaits the dispatcher.
thread_local std::exception_ptr gPendingError;

LRESULT CALLBACK UtilWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* bound = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!bound) return DefWindowProcW(wnd, msg, wParam, lParam);
    // A copy: the method may free its own window, and the binding with it.
    const TWndMethod method = *bound;
    if (msg == WM_NCDESTROY) {
        // Destroyed without DeallocateHWnd (DefWindowProc on WM_CLOSE does
        // that): let go of the binding here.
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        delete bound;  // the window's slot held the only pointer to it
    }
    TMessage m{msg, wParam, lParam, 0};
    try {
        method(m);
    } catch (...) {
        // C++ exceptions must not unwind through the platform's frames.
        if (!gPendingError) gPendingError = std::current_exception();
        return 0;
    }
    return m.Result;
}

void RegisterUtilClass(HINSTANCE inst) {
    WNDCLASSW probe;
    if (GetClassInfoW(inst, UtilWindowClass, &probe)) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = UtilWndProc;
    wc.hInstance = inst;
    wc.lpszClassName = UtilWindowClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw Exception("Cannot register the utility window class (error " + std::to_string(GetLastError()) + ")");
}

}  // namespace

HWND AllocateHWnd(TWndMethod method) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    RegisterUtilClass(inst);
    HWND wnd =
        CreateWindowExW(WS_EX_TOOLWINDOW, UtilWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst, nullptr);
    if (!wnd) throw Exception("Cannot create the utility window (error " + std::to_string(GetLastError()) + ")");
    // Bound only now: the creation messages get the default handling.
    if (method) SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(method)));
    return wnd;
}

void DeallocateHWnd(HWND wnd) {
    if (!wnd || !IsWindow(wnd)) return;
    // Unbind first: the destruction messages no longer reach the method.
    auto* bound = reinterpret_cast<TWndMethod*>(SetWindowLongPtrW(wnd, GWLP_USERDATA, 0));
    delete bound;  // the window's slot held the only pointer to it
    DestroyWindow(wnd);
}

void KeepWndProcException() {
    if (!gPendingError) gPendingError = std::current_exception();
}

void RaiseWndProcException() {
    if (!gPendingError) return;
    std::exception_ptr e = gPendingError;
    gPendingError = nullptr;
    std::rethrow_exception(e);
}

LRESULT DispatchMessageChecked(const MSG& msg) {
    const LRESULT r = DispatchMessageW(&msg);
    RaiseWndProcException();
    return r;
}

/*
 * Tests utility windows made by AllocateHWnd, each routing its messages to an object method bound
 * through TWndMethod. It checks the window's shape, that each window reaches its own receiver,
 * that a window may be freed from inside its own method, and how an exception thrown by the method
 * reaches DispatchMessageChecked or RaiseWndProcException. The last test wires WakeMainThread to
 * post a message to such a window, so a thread's hand-overs are served by an ordinary message
 * loop.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "base/SysUtils.h"
#include "base/Thread.h"
#include "base/UtilWindow.h"

namespace {

// Message numbers above WM_USER, each driving one branch of Receiver::WndProc.
constexpr UINT WM_PING = WM_USER + 5;
constexpr UINT WM_FREE_SELF = WM_USER + 6;
constexpr UINT WM_FAIL = WM_USER + 7;

struct Receiver : TObject {
    HWND wnd = nullptr;
    int pings = 0;
    LPARAM lastParam = 0;
    void WndProc(TMessage& m) {
        switch (m.Msg) {
        case WM_PING:
            ++pings;
            lastParam = m.LParam;
            // The result carries wParam, so a send with wParam 5 returns 1005 and shows which send
            // was answered.
            m.Result = 1000 + m.WParam;
            break;
        case WM_FREE_SELF:
            // Destroys its own window while handling the message; the sender must still receive
            // the result 7.
            DeallocateHWnd(wnd);
            m.Result = 7;
            break;
        case WM_FAIL: throw EConvertError("handler failed");
        // Unhandled messages go to the default procedure, which is what makes SetWindowTextW and
        // WM_CLOSE work on these windows.
        default: m.Result = DefWindowProcW(wnd, m.Msg, m.WParam, m.LParam);
        }
    }
    // Keeps the handle so the method can pass it to DefWindowProcW and DeallocateHWnd.
    HWND Make() { return wnd = AllocateHWnd(TWndMethod::Of<&Receiver::WndProc>(this)); }
};

// Dispatches every posted message of this thread through DispatchMessageChecked, so an exception
// from a handler surfaces in the caller.
void PumpPosted() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageChecked(msg);
}

TEST(UtilWindow, IsAHiddenZeroSizeTopLevelToolWindow) {
    Receiver r;
    HWND wnd = r.Make();
    ASSERT_TRUE(wnd);
    wchar_t cls[64];
    ASSERT_GT(GetClassNameW(wnd, cls, 64), 0);
    EXPECT_STREQ(cls, L"TPUtilWindow");
    const LONG_PTR style = GetWindowLongPtrW(wnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_VISIBLE);
    EXPECT_FALSE(style & WS_CHILD);
    EXPECT_TRUE(GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetParent(wnd), nullptr);
    EXPECT_EQ(GetAncestor(wnd, GA_PARENT), GetDesktopWindow());  // not message-only
    RECT rc;
    ASSERT_TRUE(GetWindowRect(wnd, &rc));
    EXPECT_EQ(rc.right - rc.left, 0);
    EXPECT_EQ(rc.bottom - rc.top, 0);
    EXPECT_FALSE(IsWindowVisible(wnd));
    DeallocateHWnd(wnd);
    EXPECT_FALSE(IsWindow(wnd));
}

TEST(UtilWindow, EachWindowReachesItsOwnMethod) {
    Receiver a, b;
    a.Make();
    b.Make();
    EXPECT_EQ(SendMessageW(a.wnd, WM_PING, 5, 0), 1005);
    ASSERT_TRUE(PostMessageW(b.wnd, WM_PING, 0, 42));
    PumpPosted();
    EXPECT_EQ(a.pings, 1);
    EXPECT_EQ(b.pings, 1);
    EXPECT_EQ(b.lastParam, 42);
    // Unhandled messages get the default handling the method asks for.
    EXPECT_TRUE(SetWindowTextW(a.wnd, L"x"));
    wchar_t text[8];
    // The default handling stored the one-character text, so reading it back gives a length of 1.
    EXPECT_EQ(GetWindowTextW(a.wnd, text, 8), 1);
    DeallocateHWnd(a.wnd);
    DeallocateHWnd(b.wnd);
}

TEST(UtilWindow, MayBeFreedFromInsideItsOwnMethod) {
    Receiver r, other;
    r.Make();
    other.Make();
    EXPECT_EQ(SendMessageW(r.wnd, WM_FREE_SELF, 0, 0), 7);
    EXPECT_FALSE(IsWindow(r.wnd));
    DeallocateHWnd(r.wnd);  // already gone: nothing happens
    EXPECT_EQ(SendMessageW(other.wnd, WM_PING, 1, 0), 1001);
    // Closed through the default handling: destroyed without DeallocateHWnd.
    SendMessageW(other.wnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(other.wnd));
    // DeallocateHWnd must still accept the handle of a window already destroyed.
    DeallocateHWnd(other.wnd);
}

TEST(UtilWindow, AnEscapingExceptionReachesTheDispatcher) {
    Receiver r;
    r.Make();
    ASSERT_TRUE(PostMessageW(r.wnd, WM_FAIL, 0, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, r.wnd, WM_FAIL, WM_FAIL, PM_REMOVE));
    // For a posted message the exception leaves the window procedure through
    // DispatchMessageChecked itself.
    EXPECT_THROW(DispatchMessageChecked(msg), EConvertError);
    // A sent message: the exception waits for whoever dispatches next.
    EXPECT_EQ(SendMessageW(r.wnd, WM_FAIL, 0, 0), 0);
    try {
        // RaiseWndProcException rethrows the exception kept from the sent message once; the next
        // call finds nothing kept and returns.
        RaiseWndProcException();
        FAIL() << "nothing raised";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "handler failed");
    }
    EXPECT_NO_THROW(RaiseWndProcException());
    EXPECT_EQ(SendMessageW(r.wnd, WM_PING, 0, 0), 1000);  // the window still works
    DeallocateHWnd(r.wnd);
}

// The monitor's arrangement: the wake-up hook posts a message to a utility
// window, whose procedure runs the queued hand-overs.
struct MainSide : TObject {
    static constexpr UINT WM_WAKE = WM_USER + 1;
    HWND wnd = nullptr;
    // PostMessageW returns without waiting for the main thread; the queued work runs later, when
    // the loop dispatches WM_WAKE.
    void Wake(TObject*) { PostMessageW(wnd, WM_WAKE, 0, 0); }
    void WndProc(TMessage& m) {
        // A zero wait runs whatever is queued at this moment; the message still gets the default
        // handling afterwards.
        if (m.Msg == WM_WAKE) CheckSynchronize(0);
        m.Result = DefWindowProcW(wnd, m.Msg, m.WParam, m.LParam);
    }
};

class ReportThread : public TThread {
public:
    // Starts itself in the constructor, so the thread runs as soon as the object exists.
    ReportThread() : TThread(false) { Start(); }
    ~ReportThread() override {
        Terminate();
        WaitFor();
    }
    int delivered = 0;  // main thread only
protected:
    void Execute() override {
        while (!Terminated()) {
            // Each pass blocks in Synchronize until the loop serves it, so delivered only ever
            // changes on the main thread.
            Synchronize([this] { ++delivered; });
            Sleep(1);
        }
    }
};

TEST(UtilWindow, WakeUpMessageServesHandOvers) {
    MainSide side;
    side.wnd = AllocateHWnd(TWndMethod::Of<&MainSide::WndProc>(&side));
    WakeMainThread = TNotifyEvent::Of<&MainSide::Wake>(&side);
    {
        ReportThread t;
        MSG msg;
        while (t.delivered < 50 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageChecked(msg);
        // The loop calls no CheckSynchronize of its own: every delivery came through the posted
        // wake-up messages.
        EXPECT_GE(t.delivered, 50);
    }  // stopped while it may be waiting in a hand-over
    // Clears the hook, dispatches any wake-up messages still posted, then frees the window.
    WakeMainThread = nullptr;
    PumpPosted();
    DeallocateHWnd(side.wnd);
}

}  // namespace

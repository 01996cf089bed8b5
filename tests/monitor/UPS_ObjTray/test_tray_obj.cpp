// The notification-area icon of the monitor object in this process: its
// record, the calls that reach the platform, the menu, the balloon, the icon's
// return after the taskbar restarts, and the icon on the screen.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/UPS_Proc.h"
#include "tests/common/TrayEventsMon.h"

namespace {

std::wstring Wide(const std::string& s1251) {
    std::wstring w(s1251.size(), L'\0');
    MultiByteToWideChar(1251, 0, s1251.data(), static_cast<int>(s1251.size()), w.data(), static_cast<int>(w.size()));
    return w;
}

HICON Resource(const char* name) {
    return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                         GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

struct Tray : ::testing::Test {
    SeamHook seams;
    MonitorFolder f{"tray"};
    std::unique_ptr<TTrayMon> mon;
    TTrayMon& m() { return *mon; }
    void Make(const std::string& suffix) { mon = std::make_unique<TTrayMon>(suffix); }
    void SetUp() override { Make(f.suffix); }
    void TearDown() override {
        if (m().Menu()) m().RemoveTrayIcon();
    }
    std::string Tip() const { return mon->Tray().szTip; }
    std::size_t Calls() const { return gSeams.notify.size(); }
};

// Dispatches this thread's messages until `done` holds or about `ms` pass.
template <class F> bool PumpUntil(F done, int ms = 5000) {
    for (int i = 0; i < ms / 10; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        Sleep(10);
    }
    return done();
}

}  // namespace

TEST_F(Tray, TheIconStartsWithTheVersionTipAndTheMenu) {
    m().AddTrayIcon();
    ASSERT_EQ(Calls(), 1u);
    EXPECT_EQ(gSeams.notify[0].message, DWORD(NIM_ADD));
    const NOTIFYICONDATAA& d = gSeams.notify[0].data;
    EXPECT_EQ(d.cbSize, sizeof(void*) == 8 ? 504u : 488u);
    EXPECT_EQ(d.hWnd, m().Window());
    EXPECT_EQ(d.uID, 0u);
    EXPECT_EQ(d.uFlags, 7u);
    EXPECT_EQ(d.uCallbackMessage, UINT(WM_USER));
    EXPECT_NE(d.hIcon, nullptr);
    EXPECT_EQ(d.hIcon, Resource("MAINICON"));
    EXPECT_EQ(d.uTimeout, 30000u);
    EXPECT_EQ(d.dwInfoFlags, 2u);
    EXPECT_EQ(d.szInfo[0], 0);
    EXPECT_EQ(d.szInfoTitle[0], 0);
    EXPECT_EQ(std::string(d.szTip), "Монитор состояния Ravek v" + GetVersionText() + " (" + f.suffix + ")");

    // Open (default), close (grayed until a panel connects), separator, exit;
    // the texts reach the menu as the Russian words whatever the code page.
    HMENU menu = m().Menu();
    ASSERT_TRUE(IsMenu(menu));
    ASSERT_EQ(GetMenuItemCount(menu), 4);
    const struct {
        UINT id;
        const char* text;
        bool grayed;
    } items[] = {{1, "Открыть диалоговое окно", false},
                 {2, "Закрыть диалоговое окно", true},
                 {0, "", false},
                 {3, "Завершить", false}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetMenuItemID(menu, i), items[i].id);
        const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        EXPECT_EQ((state & MF_SEPARATOR) != 0, i == 2);
        if (i != 2) {
            EXPECT_EQ((state & MF_GRAYED) != 0, items[i].grayed);
        }
        wchar_t text[64] = {};
        GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
        EXPECT_EQ(std::wstring(text), Wide(items[i].text));
    }
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 1u);

    m().RemoveTrayIcon();
    ASSERT_EQ(Calls(), 2u);
    EXPECT_EQ(gSeams.notify[1].message, DWORD(NIM_DELETE));
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_EQ(m().Menu(), nullptr);
}

TEST_F(Tray, ThePlatformIsToldOnlyWhenTheIconOrTheTipChanges) {
    m().AddTrayIcon();
    const std::string suffixPart = " (" + f.suffix + ")";
    m().UpdateTrayIcon("AC_050", "Питание от сети. Заряд: 55.0%");
    ASSERT_EQ(Calls(), 2u);
    EXPECT_EQ(gSeams.notify[1].message, DWORD(NIM_MODIFY));
    EXPECT_EQ(gSeams.notify[1].data.hIcon, Resource("AC_050"));
    EXPECT_EQ(std::string(gSeams.notify[1].data.szTip), "Питание от сети. Заряд: 55.0%" + suffixPart);

    m().UpdateTrayIcon("AC_050", "Питание от сети. Заряд: 55.0%");  // a voltage-only change
    m().UpdateTrayIcon("", "Питание от сети. Заряд: 55.0%");        // no icon name: icon stays
    EXPECT_EQ(Calls(), 2u);

    m().UpdateTrayIcon("", "Питание от сети. Заряд: 5.0%");  // shorter tip: no leftovers in the field
    ASSERT_EQ(Calls(), 3u);
    EXPECT_EQ(gSeams.notify[2].data.hIcon, Resource("AC_050"));
    EXPECT_EQ(std::string(gSeams.notify[2].data.szTip), "Питание от сети. Заряд: 5.0%" + suffixPart);
    m().UpdateTrayIcon("AC_050", "Питание от сети. Заряд: 5.0%");
    EXPECT_EQ(Calls(), 3u);

    // The link-state icons, and an icon change alone.
    m().UpdateTrayIcon("NC", "Нет связи с UPS!");
    m().UpdateTrayIcon("MAINICON", "Нет связи с UPS!");
    ASSERT_EQ(Calls(), 5u);
    EXPECT_EQ(gSeams.notify[3].data.hIcon, Resource("NC"));
    EXPECT_EQ(gSeams.notify[4].data.hIcon, Resource("MAINICON"));
    EXPECT_EQ(std::string(gSeams.notify[4].data.szTip), "Нет связи с UPS!" + suffixPart);
}

TEST_F(Tray, TheTipKeepsWithinItsFieldAndTheSuffixStaysWhole) {
    Make("");
    m().AddTrayIcon();
    EXPECT_EQ(Tip(), "Монитор состояния Ravek v" + GetVersionText());  // no suffix, no parentheses
    const std::string longSuffix(100, 's');
    Make(longSuffix);
    m().AddTrayIcon();
    m().UpdateTrayIcon("", "Батарея нуждается в замене! Заряд: 100.0%");
    EXPECT_EQ(Tip().size(), 127u);
    EXPECT_EQ(Tip().substr(Tip().size() - 103), " (" + longSuffix + ")");
}

TEST_F(Tray, ABalloonLeavesTheRecordAsItWas) {
    m().AddTrayIcon();
    m().UpdateTrayIcon("DC_025", "Питание от батареи. Заряд: 30.0%");
    NOTIFYICONDATAA before;
    std::memcpy(&before, &m().Tray(), sizeof before);

    const std::string text = std::string(300, 'b');
    m().ShowBalloon(text);
    ASSERT_EQ(Calls(), 3u);
    const NOTIFYICONDATAA& shown = gSeams.notify[2].data;
    EXPECT_EQ(gSeams.notify[2].message, DWORD(NIM_MODIFY));
    EXPECT_EQ(shown.uFlags, 7u | NIF_INFO);
    EXPECT_EQ(std::string(shown.szInfo), text.substr(0, 255));
    EXPECT_EQ(std::string(shown.szInfoTitle), "Внимание");
    EXPECT_EQ(shown.dwInfoFlags, 2u);
    EXPECT_EQ(shown.uTimeout, 30000u);
    EXPECT_EQ(std::memcmp(&before, &m().Tray(), sizeof before), 0);

    // Also when the platform call raises.
    gSeams.onNotify = [] { throw std::runtime_error("shell"); };
    EXPECT_THROW(m().ShowBalloon("again"), std::runtime_error);
    gSeams.onNotify = nullptr;
    EXPECT_EQ(std::memcmp(&before, &m().Tray(), sizeof before), 0);

    // The next change of the tip repeats no balloon.
    m().UpdateTrayIcon("DC_025", "Питание от батареи. Заряд: 29.0%");
    ASSERT_EQ(Calls(), 5u);
    EXPECT_EQ(gSeams.notify[4].data.uFlags, 7u);
    EXPECT_EQ(gSeams.notify[4].data.szInfo[0], 0);
}

TEST_F(Tray, WithoutBalloonsTheTextGoesToTheLog) {
    ASSERT_TRUE(m().CreateDataFolder(m().Folder()));
    m().OpenLog();
    m().AddTrayIcon();
    gSeams.majorVersion = 4;
    m().ShowBalloon("Сеть пропала");
    m().ShowBalloon(std::string(300, 'z'));
    EXPECT_EQ(Calls(), 1u);  // only the add
    const auto records = LogRecords(m());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].FKind, lkError);
    EXPECT_EQ(TextOf(records[0]),
              "Текст \"Сеть пропала\" не был выведен на экран из-за ограничений операционной системы.");
    EXPECT_EQ(TextOf(records[1]), "Текст \"" + std::string(143, 'z'));  // the record's own limit
    m().CloseLog();
}

TEST_F(Tray, TheIconComesBackWhenTheTaskbarIsCreatedAgain) {
    gSeams.passThrough = true;
    m().AddTrayIcon();
    m().UpdateTrayIcon("TEST", "Тестирование. Заряд: 55.0%");
    ASSERT_TRUE(RealNotifyIcon(NIM_MODIFY, m().Tray())) << "the icon is not there to begin with";
    // The taskbar went away and took the icon with it.
    ASSERT_TRUE(RealNotifyIcon(NIM_DELETE, m().Tray()));
    EXPECT_FALSE(RealNotifyIcon(NIM_MODIFY, m().Tray()));

    m().PretendRunning();
    const std::size_t before = Calls();
    DWORD_PTR result = 0;
    SendMessageTimeoutA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 5000,
                        &result);
    ASSERT_TRUE(PumpUntil([&] { return Calls() > before; })) << "the broadcast did not arrive";
    ASSERT_EQ(Calls(), before + 1);
    EXPECT_EQ(gSeams.notify.back().message, DWORD(NIM_ADD));
    EXPECT_EQ(std::memcmp(&gSeams.notify.back().data, &m().Tray(), sizeof(NOTIFYICONDATAA)), 0);
    EXPECT_EQ(gSeams.notify.back().data.hIcon, Resource("TEST"));
    EXPECT_TRUE(RealNotifyIcon(NIM_MODIFY, m().Tray())) << "the icon is not back";
}

namespace {

bool gMenuSeen = false;
int gMenuLooks = 0;
RECT gMenuRect{};

// Looks for the menu of this thread among the menu windows on the display
// (other programs' menus have the same class) and closes it once seen, or
// after some ten seconds of looks.
void CALLBACK LookAndCloseMenu(HWND, UINT, UINT_PTR, DWORD) {
    for (HWND popup = nullptr; (popup = FindWindowExA(nullptr, popup, "#32768", nullptr)) != nullptr;) {
        if (IsWindowVisible(popup) && GetWindowThreadProcessId(popup, nullptr) == GetCurrentThreadId()) {
            gMenuSeen = true;
            GetWindowRect(popup, &gMenuRect);
        }
    }
    if (gMenuSeen || ++gMenuLooks >= 50) EndMenu();
}

}  // namespace

TEST_F(Tray, TheMenuOpensAtTheMousePosition) {
    m().AddTrayIcon();
    ASSERT_TRUE(SetCursorPos(200, 150));
    gMenuSeen = false;
    gMenuLooks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, LookAndCloseMenu);
    m().ShowTrayMenu();  // returns when the timer has closed the menu
    KillTimer(nullptr, timer);
    EXPECT_TRUE(gMenuSeen);
    EXPECT_EQ(gMenuRect.left, 200);
    EXPECT_EQ(gMenuRect.top, 150);
}

namespace {

// The pixels of the screen within a rectangle, as 0xRRGGBB.
std::vector<uint32_t> ScreenPixels(const RECT& rc) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return {};
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
    std::vector<uint32_t> px(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + w * h);
    for (auto& p : px) p &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    ReleaseDC(nullptr, screen);
    return px;
}

std::size_t CountColour(const std::vector<uint32_t>& px, uint32_t rgb) {
    std::size_t n = 0;
    for (uint32_t p : px) n += p == rgb;
    return n;
}

// Colours that only one icon of the program uses.
constexpr uint32_t TestBlue = 0x0046C8;    // "TEST": a blue square with a white T
constexpr uint32_t MainsGreen = 0x00AA00;  // "AC_...": the charge fill on mains

// Watches a window for the notification-area callback message while it lives.
struct CallbackWatch {
    static inline WNDPROC saved = nullptr;
    static inline std::size_t seen = 0;
    HWND window;
    explicit CallbackWatch(HWND w) : window(w) {
        seen = 0;
        saved = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CallbackWatch::Proc)));
    }
    ~CallbackWatch() { SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved)); }
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_USER && lp == WM_MBUTTONDOWN) ++seen;
        return CallWindowProcW(saved, h, msg, wp, lp);
    }
};

// The child window of Wine's notification-area window that shows the icon of
// `owner`.  Each icon window passes a middle-button press on to its icon's
// owner as the callback message (a notification that is queued before the
// press is answered), and no program acts on that; the newest windows are
// asked first, so that another program's icons hardly ever are.
HWND OwnIconWindow(HWND tray, HWND owner) {
    CallbackWatch watch(owner);
    for (HWND c = GetWindow(GetWindow(tray, GW_CHILD), GW_HWNDLAST); c; c = GetWindow(c, GW_HWNDPREV)) {
        DWORD_PTR result = 0;
        // Not given up when the tray's thread has been busy for a while: the
        // platform would take it for hung.
        SendMessageTimeoutW(c, WM_MBUTTONDOWN, 0, 0, SMTO_NORMAL, 20000, &result);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // takes the notification
        if (CallbackWatch::seen > 0) return c;
    }
    return nullptr;
}

}  // namespace

// Wine shows the notification area in a window of its own when the display
// has no tray of its desktop: the icons are child windows of it, painted with
// the icon's image.  Other programs put icons of the same images there and
// take them away, so only the pixels of our icon's own window count; a window
// that covers it for a while is waited out.
TEST_F(Tray, TheIconAppearsOnTheScreen) {
    gSeams.passThrough = true;
    m().AddTrayIcon();
    HWND tray = nullptr, icon = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
            return tray && (icon = OwnIconWindow(tray, m().Window())) != nullptr;
        },
        20000))
        << "no icon window of ours in a notification-area window of Wine's on this display";
    // The icon's place moves when an icon before it goes, and the tray window,
    // which does not clip its children, may paint its background over it
    // then: a look that does not find what it waits for has the tray window
    // brought above other topmost windows and the icon's window drawn again.
    auto iconPixels = [&] {
        RECT rc{};
        GetWindowRect(icon, &rc);
        return ScreenPixels(rc);
    };
    auto shows = [&](uint32_t colour, std::size_t atLeast) {
        if (CountColour(iconPixels(), colour) >= atLeast) return true;
        SetWindowPos(tray, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        RedrawWindow(icon, nullptr, nullptr, RDW_INVALIDATE);
        return false;
    };

    // The blue of "TEST" less its white T: 14 x 14 - 30 pixels.
    m().UpdateTrayIcon("TEST", "Тестирование. Заряд: 55.0%");
    ASSERT_TRUE(PumpUntil([&] { return shows(TestBlue, 166); }, 20000))
        << CountColour(iconPixels(), TestBlue) << " blue pixels";

    // Wine paints the new image over the old one without clearing it first,
    // so the blue does not vanish: the charge fill has to appear.
    const std::size_t green = CountColour(iconPixels(), MainsGreen);
    m().UpdateTrayIcon("AC_100", "Питание от сети. Заряд: 100.0%");
    EXPECT_TRUE(PumpUntil([&] { return shows(MainsGreen, green + 6 * 12); }, 20000))
        << "the icon did not change on the screen";
}

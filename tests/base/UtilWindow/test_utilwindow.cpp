#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "base/DateText.h"
#include "base/DateTime.h"
#include "base/IniFiles.h"
#include "base/Text.h"
#include "base/Thread.h"
#include "base/UtilWindow.h"

namespace {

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
            m.Result = 1000 + m.WParam;
            break;
        case WM_FREE_SELF:
            DeallocateHWnd(wnd);
            m.Result = 7;
            break;
        case WM_FAIL:
            throw EConvertError("handler failed");
        default:
            m.Result = DefWindowProcW(wnd, m.Msg, m.WParam, m.LParam);
        }
    }
    HWND Make() { return wnd = AllocateHWnd(TWndMethod::Of<&Receiver::WndProc>(this)); }
};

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
    DeallocateHWnd(other.wnd);
}

TEST(UtilWindow, AnEscapingExceptionReachesTheDispatcher) {
    Receiver r;
    r.Make();
    ASSERT_TRUE(PostMessageW(r.wnd, WM_FAIL, 0, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, r.wnd, WM_FAIL, WM_FAIL, PM_REMOVE));
    EXPECT_THROW(DispatchMessageChecked(msg), EConvertError);
    // A sent message: the exception waits for whoever dispatches next.
    EXPECT_EQ(SendMessageW(r.wnd, WM_FAIL, 0, 0), 0);
    try {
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
    void Wake(TObject*) { PostMessageW(wnd, WM_WAKE, 0, 0); }
    void WndProc(TMessage& m) {
        if (m.Msg == WM_WAKE) CheckSynchronize(0);
        m.Result = DefWindowProcW(wnd, m.Msg, m.WParam, m.LParam);
    }
};

class ReportThread : public TThread {
public:
    ReportThread() : TThread(false) { Start(); }
    ~ReportThread() override {
        Terminate();
        WaitFor();
    }
    int delivered = 0;  // main thread only
protected:
    void Execute() override {
        while (!Terminated()) {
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
        EXPECT_GE(t.delivered, 50);
    }  // stopped while it may be waiting in a hand-over
    WakeMainThread = nullptr;
    PumpPosted();
    DeallocateHWnd(side.wnd);
}

// --- profile files -------------------------------------------------------------

class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        path = std::string(dir) + "pvbase_test_" + std::to_string(GetCurrentProcessId()) + ".ini";
        DeleteFileA(path.c_str());
    }
    void TearDown() override { DeleteFileA(path.c_str()); }
    std::string FileText() const {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    std::string path;
};

TEST_F(IniFile, IntegersBooleansAndDefaults) {
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Main", "Interval", 2500), 2500);  // no file yet
    EXPECT_TRUE(ini.ReadBool("Main", "ShowTerminal", true));
    EXPECT_EQ(ini.ReadString("Main", "Device", "none"), "none");

    ini.WriteInteger("Main", "Interval", -100);
    ini.WriteBool("Main", "On", true);
    ini.WriteBool("Main", "Off", false);
    ini.WriteString("Main", "Device", "\\\\?\\hid#vid_0001 Устройство");
    const std::string text = FileText();
    EXPECT_NE(text.find("Interval=-100"), std::string::npos) << text;
    EXPECT_NE(text.find("On=1"), std::string::npos) << text;
    EXPECT_NE(text.find("Off=0"), std::string::npos) << text;

    TIniFile again(path);
    EXPECT_EQ(again.ReadInteger("Main", "Interval", 0), -100);
    EXPECT_TRUE(again.ReadBool("Main", "On", false));
    EXPECT_FALSE(again.ReadBool("Main", "Off", true));
    EXPECT_EQ(again.ReadString("Main", "Device", ""), "\\\\?\\hid#vid_0001 Устройство");
    EXPECT_EQ(again.ReadInteger("Main", "Missing", 77), 77);
    EXPECT_EQ(again.ReadInteger("Other", "Interval", 77), 77);

    struct Case {
        const char* text;
        int value;  // read with default 9
    };
    const Case cases[] = {{"42", 42},          {" 42 ", 42},   {"+7", 7},     {"0", 0},
                          {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
                          {"2147483648", 9}, {"12abc", 9},   {"abc", 9},    {"", 9},
                          {"-", 9},          {"1.5", 9},     {"$10", 9},    {"99999999999999999999", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        again.WriteString("Values", "Key", c.text);
        EXPECT_EQ(again.ReadInteger("Values", "Key", 9), c.value);
    }
    again.WriteString("Values", "Flag", "2");
    EXPECT_TRUE(again.ReadBool("Values", "Flag", false));
    again.WriteString("Values", "Flag", "yes");
    EXPECT_FALSE(again.ReadBool("Values", "Flag", false));
    EXPECT_TRUE(again.ReadBool("Values", "Flag", true));
}

TEST_F(IniFile, LongValuesComeBackWhole) {
    TIniFile ini(path);
    const std::string longValue(5000, 'x');
    ini.WriteString("Main", "Long", longValue);
    EXPECT_EQ(ini.ReadString("Main", "Long", ""), longValue);
}

TEST_F(IniFile, FailedWriteRaisesWithTheFileName) {
    const std::string bad = "C:\\pvbase no such folder\\sub\\Pulvik.ini";
    TIniFile ini(bad);
    try {
        ini.WriteInteger("Main", "Interval", 1);
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + bad);
    }
    EXPECT_THROW(ini.WriteBool("Main", "On", true), EIniFileException);

    // A folder in the file's place.
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    TIniFile folder(path);
    EXPECT_THROW(folder.WriteString("Main", "B", "2"), EIniFileException);
    RemoveDirectoryA(path.c_str());
}

TEST_F(IniFile, DatesAndTimesInTheUsersFormats) {
    TIniFile ini(path);
    const double when = EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 0);
    ini.WriteDateTime("Diagramm", "Stamp", when);
    ini.WriteDate("Diagramm", "BeginDate", when);
    ini.WriteTime("Diagramm", "BeginTime", when);
    ini.WriteDateTime("Diagramm", "Midnight", EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("Diagramm", "Stamp", 0), when);
    EXPECT_DOUBLE_EQ(ini.ReadDate("Diagramm", "BeginDate", 0), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(ini.ReadTime("Diagramm", "BeginTime", 0), EncodeTime(13, 4, 5, 0));
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("Diagramm", "Midnight", 0), EncodeDate(2024, 3, 5));
    EXPECT_EQ(ini.ReadString("Diagramm", "Midnight", ""), DateToStr(EncodeDate(2024, 3, 5)));
    EXPECT_EQ(ini.ReadString("Diagramm", "Stamp", ""), DateToStr(when) + " " + TimeToStr(when));

    ini.WriteString("Diagramm", "Bad", "not a date");
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("Diagramm", "Bad", 12.5), 12.5);
    EXPECT_DOUBLE_EQ(ini.ReadDate("Diagramm", "Bad", 12.5), 12.5);
    EXPECT_DOUBLE_EQ(ini.ReadTime("Diagramm", "Missing", 0.25), 0.25);
}

// --- text and clock --------------------------------------------------------------

TEST(Text, Cp1251AndWideMeet) {
    EXPECT_EQ(Cp1251ToWide("Ошибка связи"), L"Ошибка связи");
    EXPECT_EQ(WideToCp1251(L"Ошибка связи"), "Ошибка связи");
    EXPECT_EQ(Cp1251ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(WideToCp1251(L"x\u4E2Dy"), "x?y");  // not in the code page
    EXPECT_EQ(Cp1251ToWide(""), L"");
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(WideToCp1251(Cp1251ToWide(all)).size(), all.size());
}

TEST(Clock, NowIsTheLocalTime) {
    SYSTEMTIME st;
    GetLocalTime(&st);
    const double platform = EncodeDate(st.wYear, st.wMonth, st.wDay) +
                            EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    EXPECT_LT(std::fabs(Now() - platform) * 86400.0, 2.0);
}

}  // namespace

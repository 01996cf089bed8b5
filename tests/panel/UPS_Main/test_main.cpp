// The panel with the test door of Probe.h: the requests the pages send and
// the wait window they show, against a monitor of our own.
#include <gtest/gtest.h>

#include "resources/RavekForms.h"
#include "tests/common/PanelTestUtil.h"
#include "tests/common/Probe.h"

namespace {

// Files of the data folder, written before the panel starts: name and bytes.
using TFiles = std::vector<std::pair<std::string, std::string>>;

struct Linked {
    std::string suffix;
    FakeMonitor mon;
    bool written;
    PanelProcess panel;
    HWND main = nullptr;

    // Without a data folder the panel can write nothing there.
    explicit Linked(const TFiles& files = {}, bool dataFolder = true)
        : suffix(UniqueSuffix("pnProbe")), mon(suffix, dataFolder), written(Write(suffix, files)),
          panel("RavekProbe.exe", suffix) {
        if (mon.WaitConnected()) main = panel.MainWindow();
    }
    ~Linked() { RemoveTree(DataFolderOf(suffix)); }
    static bool Write(const std::string& suffix, const TFiles& files) {
        for (const auto& [name, bytes] : files) WriteBytes(DataFolderOf(suffix) + name, bytes);
        return true;
    }
    HWND Control(const std::string& page1251, int id) { return GetDlgItem(PageOf(main, page1251), id); }
    void Click(const std::string& page1251, int id) {
        HWND c = Control(page1251, id);
        PostMessageW(GetParent(c), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
    }
    HWND Window(const wchar_t* cls, DWORD ms = 10000) {
        HWND found = nullptr;
        WaitUntil(
            [&] {
                auto w = panel.Windows(cls, true);
                found = w.empty() ? nullptr : w.front();
                return found != nullptr;
            },
            ms);
        return found;
    }
    LRESULT Call(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendWaiting(main, msg, wp, lp); }
    HWND WaitWindow() {
        auto w = panel.Windows(L"TWaitForm", true);
        return w.empty() ? nullptr : w.front();
    }
    // Everything sent before has been read once the caption shows a state
    // other than the one it showed.
    bool Sync() {
        const bool online = TextOf(main) == PanelCaption("]", suffix);
        if (!mon.Send(mcCommState, {online ? uint8_t{csDeviceFail} : uint8_t{csOnline}})) return false;
        return WaitText(main, PanelCaption(online ? "]: Устройство не найдено" : "]", suffix));
    }
};

}  // namespace

TEST(RavekProbe, RequestsGoOutAsThePagesSendThem) {
    Linked l;
    ASSERT_NE(l.main, nullptr);
    const struct {
        UINT probe;
        WPARAM arg;
        Msg sent;
    } cases[] = {
        {ProbeReload, rkOptions, {mcReload, {rkOptions}}},
        {ProbeReload, rkEvents, {mcReload, {rkEvents}}},
        {ProbeReload, rkCommands, {mcReload, {rkCommands}}},
        {ProbeTestEvent, 0x01020304, {mcTestEvent, {4, 3, 2, 1}}},
        {ProbeTestEvent, 0xFFFFFFFF, {mcTestEvent, {255, 255, 255, 255}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(l.Call(c.probe, c.arg), 1);
        Msg got;
        ASSERT_TRUE(l.mon.Next(got)) << Describe({c.sent});
        EXPECT_EQ(got, c.sent) << Describe({got});
    }
}

TEST(RavekProbe, TheWaitWindowHoldsTheMainWindowUntilAReply) {
    Linked l;
    ASSERT_NE(l.main, nullptr);
    // Not disabling, with a text of its own.
    l.Call(ProbeShowWait, 0, 1);
    HWND wait = l.WaitWindow();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(TextOf(GetDlgItem(wait, 1801)), ProbeWaitText);
    EXPECT_TRUE(IsWindowEnabled(l.main));
    l.Call(ProbeHideWait);
    EXPECT_EQ(l.WaitWindow(), nullptr);

    const Msg replies[] = {{mcAnswer, {0x0A, 0x1B}}, {mcNoAnswer, {}}};
    for (const Msg& reply : replies) {
        SCOPED_TRACE(Describe({reply}));
        l.Call(ProbeShowWait, 1, 0);
        wait = l.WaitWindow();
        ASSERT_NE(wait, nullptr);
        EXPECT_EQ(TextOf(GetDlgItem(wait, 1801)), W("Ожидание ответа..."));
        EXPECT_EQ(TextOf(wait), W("Ожидайте!"));
        RECT w{}, m{}, c{};
        GetWindowRect(wait, &w);
        GetWindowRect(l.main, &m);
        GetClientRect(wait, &c);
        EXPECT_EQ(c.right, 163);
        EXPECT_EQ(c.bottom, 27);
        EXPECT_EQ(w.right - w.left, 163) << "no border";
        EXPECT_NEAR((w.left + w.right) / 2, (m.left + m.right) / 2, 1);
        EXPECT_NEAR((w.top + w.bottom) / 2, (m.top + m.bottom) / 2, 1);
        EXPECT_FALSE(IsWindowEnabled(l.main));
        EXPECT_EQ(l.Call(ProbeIsWaiting), 1);

        // While waiting the window refuses to close; an empty answer is no reply.
        ASSERT_TRUE(l.mon.Send(mcClose, {0}));
        PostMessageW(l.main, WM_CLOSE, 0, 0);
        ASSERT_TRUE(l.mon.Send(mcAnswer, {}));
        ASSERT_TRUE(l.Sync());
        EXPECT_FALSE(l.panel.Ended(300));
        EXPECT_EQ(l.Call(ProbeIsWaiting), 1);

        ASSERT_TRUE(l.mon.Send(reply.code, reply.payload));
        EXPECT_TRUE(WaitUntil([&] { return l.WaitWindow() == nullptr && IsWindowEnabled(l.main); }));
        EXPECT_EQ(l.Call(ProbeIsWaiting), 0);
    }

    // The monitor ends while the panel waits: the box first, then the wait
    // window goes and the panel ends.
    l.Call(ProbeShowWait, 1, 0);
    l.mon.Close();
    HWND box = l.panel.Box("Ошибка");
    ASSERT_NE(box, nullptr);
    EXPECT_NE(l.WaitWindow(), nullptr);
    PressOk(box);
    ASSERT_TRUE(l.panel.Ended(15000));
    EXPECT_EQ(l.panel.ExitCode(), 0u);
}

// The pages of the main window by index, as the probe selects them.
constexpr int pageAdditional = 1, pageEvents = 2, pageLog = 3;

TFiles OneRuleAndOneCommand() {
    return {{"Events.ups", FileImage({Rule(1, ekACFail, akPowerOff)})},
            {"Cmds.ups", FileImage({Command(1, ccTest, "Test")})}};
}

TEST(RavekProbe, EnterInAListPressesItsPagesDefaultButton) {
    Linked l(OneRuleAndOneCommand());
    ASSERT_NE(l.main, nullptr);
    const struct {
        int page;
        const char* caption;
        int list, row;
        const wchar_t* opens;  // the window of the page's default button
    } cases[] = {
        {pageEvents, "События", IDC_lvEvents, 0, L"TEventForm"},            // "Изменить..."
        {pageAdditional, "Дополнительно", IDC_lvCommands, 0, L"TCmdForm"},  // "Изменить..."
        {pageLog, "Протокол", IDC_lvLog, -1, L"TDiagForm"},                 // "Диаграмма..."
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        l.Call(ProbeSelectPage, static_cast<WPARAM>(c.page));
        ASSERT_EQ(l.Call(ProbeFocusRow, static_cast<WPARAM>(c.list), c.row), 1);
        // As the keyboard makes it: the message loop hands it to the dialog manager.
        PostMessageW(l.Control(c.caption, c.list), WM_KEYDOWN, VK_RETURN, 0x001C0001);
        HWND opened = l.Window(c.opens);
        ASSERT_NE(opened, nullptr);
        PostMessageW(opened, WM_CLOSE, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return l.panel.Windows(c.opens, true).empty(); }));
    }

    // Without a selected row "Изменить..." is disabled: Enter opens nothing.
    l.Call(ProbeSelectPage, pageEvents);
    ASSERT_EQ(l.Call(ProbeFocusRow, IDC_lvEvents, -1), 1);
    EXPECT_FALSE(IsWindowEnabled(l.Control("События", IDC_btnEditEvent)));
    PostMessageW(l.Control("События", IDC_lvEvents), WM_KEYDOWN, VK_RETURN, 0x001C0001);
    ASSERT_TRUE(l.Sync());  // the key came before the pipe's tick
    EXPECT_TRUE(l.panel.Windows(L"TEventForm", true).empty());
}

TEST(RavekProbe, TheMonitorClosesThePanelOverAnEditorOrAQuestion) {
    const struct {
        const char* what;
        const char* page;
        int button;
        const wchar_t* cls;  // the window that holds the main window disabled
    } cases[] = {
        {"the event editor", "События", IDC_btnNewEvent, L"TEventForm"},
        {"the question before clearing the log", "Протокол", IDC_btnClearLog, L"#32770"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Linked l;
        ASSERT_NE(l.main, nullptr);
        l.Click(c.page, c.button);
        ASSERT_NE(l.Window(c.cls), nullptr);
        EXPECT_FALSE(IsWindowEnabled(l.main));
        // "Закрыть диалоговое окно" of the monitor's menu.
        ASSERT_TRUE(l.mon.Send(mcClose, {0}));
        ASSERT_TRUE(l.panel.Ended(15000));
        EXPECT_EQ(l.panel.ExitCode(), 0u);
    }
}

TEST(RavekProbe, ABoxOfTheEndSequenceBringsNoLinkError) {
    Linked l({}, false);  // no data folder: the settings file cannot be written at the end
    ASSERT_NE(l.main, nullptr);
    ASSERT_TRUE(l.mon.Send(mcClose, {0}));
    HWND box = l.panel.Box("Ravek");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box).substr(0, 19), L"Unable to write to ");
    // The pipe is closed by now; several pipe ticks would have come meanwhile.
    EXPECT_EQ(l.panel.Box("Ошибка", 1500), nullptr);
    PressOk(box);
    ASSERT_TRUE(l.panel.Ended(15000));
    EXPECT_EQ(l.panel.ExitCode(), 0u);
}

// Pictures of every page for a person to look at: run with
// --gtest_also_run_disabled_tests (tests/panel/UPS_Main/snapshots.sh does).
TEST(RavekProbe, DISABLED_Snapshots) {
    Linked l;
    ASSERT_NE(l.main, nullptr);
    ASSERT_TRUE(l.Sync());
    for (int page = 0; page < 7; ++page) {
        l.Call(ProbeSelectPage, page);
        Sleep(500);  // the screen gets the drawing a little later
        EXPECT_EQ(l.Call(ProbeSnapshot, page), 1);
    }
    l.Call(ProbeShowWait, 1, 0);
    Sleep(500);
    EXPECT_EQ(l.Call(ProbeSnapshot, 7), 1);
}

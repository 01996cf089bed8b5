// The panel with the test door of Probe.h: the requests the pages send and
// the wait window they show, against a monitor of our own.
#include <gtest/gtest.h>

#include "PanelTestUtil.h"
#include "Probe.h"

namespace {

struct Linked {
    std::string suffix = UniqueSuffix("pnProbe");
    FakeMonitor mon{suffix};
    PanelProcess panel{"RavekProbe.exe", suffix};
    HWND main = nullptr;

    Linked() {
        if (mon.WaitConnected()) main = panel.MainWindow();
    }
    ~Linked() { RemoveTree(DataFolderOf(suffix)); }
    LRESULT Call(UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(main, msg, wp, lp, SMTO_ABORTIFHUNG, 10000, &r);
        return static_cast<LRESULT>(r);
    }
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

// Pictures of every page for a person to look at: run with
// --gtest_also_run_disabled_tests (tests/panel/snapshots.sh does).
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

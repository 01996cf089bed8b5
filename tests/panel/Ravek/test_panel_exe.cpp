// The real Ravek.exe against a monitor of our own: start without a monitor,
// the link state in the caption, malformed notifications, the three ways the
// monitor ends the panel, the settings read at start and written at the end.
// Every test serves a pipe of its own suffix.
#include <gtest/gtest.h>

#include "tests/common/PanelTestUtil.h"

#include <commctrl.h>

namespace {

struct Folder {
    std::string suffix, path;
    explicit Folder(const char* tag) : suffix(UniqueSuffix(tag)), path(DataFolderOf(suffix)) {}
    ~Folder() { RemoveTree(path); }
    std::string Ini() const { return path + "Pulvik.ini"; }
    int IniInt(const char* key) const { return GetPrivateProfileIntA("Main", key, -99999, Ini().c_str()); }
};

const std::string NoLink =
    "Не удалось установить связь с модулем мониторинга. Это возможно по одной из этих причин:\r"
    "\r"
    "1. Один экземпляр данной программы уже запущен.\r"
    "2. Не запущен модуль мониторинга \"Pulvik.exe\".\r"
    "3. Модуль мониторинга имеет другую версию.\r"
    "4. Модуль мониторинга запущен с другим параметром \"/Suffix\".";
const std::string LinkError = "Ошибка связи с модулем мониторинга, приложение будет закрыто!";

std::wstring Caption(const std::string& ending, const std::string& suffix) { return PanelCaption(ending, suffix); }

// The panel shows the four reasons and, once the box is answered, ends
// without having shown its window.
void ExpectNoLinkBoxAndEnd(PanelProcess& panel) {
    HWND box = panel.Box("Ошибка");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), W(NoLink));
    EXPECT_TRUE(panel.Windows(L"TMainForm", true).empty());
    PressOk(box);
    ASSERT_TRUE(panel.Ended(15000));
    EXPECT_EQ(panel.ExitCode(), 0u);
}

int TabCount(HWND main) { return static_cast<int>(SendMessageW(GetDlgItem(main, 1001), TCM_GETITEMCOUNT, 0, 0)); }

}  // namespace

TEST(RavekExe, WithoutAMonitorTheFourReasonsAndNothingWritten) {
    Folder f("pnNone");
    PanelProcess panel("Ravek.exe", f.suffix);
    ASSERT_TRUE(panel.Started());
    ExpectNoLinkBoxAndEnd(panel);
    EXPECT_FALSE(FileThere(f.path));
}

// Any program may make the pipe's name before the monitor does.  The panel
// links only to the monitor program of its own folder: with another server
// it shows its box and ends without a word to it, also when that server is a
// program named Pulvik.exe in another folder.
TEST(RavekExe, AServerThatIsNotTheMonitorBesideThePanelIsRefused) {
    Folder f("pnSquat");
    {
        TPipeEndpoint squatter;
        ASSERT_TRUE(PipeCreateServer(squatter, PipeName(f.suffix)));
        ASSERT_TRUE(PipeListen(squatter));
        PanelProcess panel("Ravek.exe", f.suffix);
        ExpectNoLinkBoxAndEnd(panel);
        EXPECT_TRUE(PipeConnected(squatter)) << "the panel had opened the pipe";
        bool waiting = true;
        uint32_t len = 0;
        EXPECT_FALSE(MsgPeek(squatter, waiting, len)) << "and closed it";
        EXPECT_FALSE(waiting) << "without a request";
    }
    {
        FakeMonitor elsewhere(f.suffix);
        PanelProcess panel("Ravek.exe", f.suffix, BinFolder());
        ExpectNoLinkBoxAndEnd(panel);
    }
    EXPECT_FALSE(FileThere(f.Ini()));
}

TEST(RavekExe, LinkStatesInTheCaptionMalformedNotificationsIgnoredOnePanelPerSuffixAndClose1) {
    Folder f("pnLink");
    FakeMonitor mon(f.suffix);
    PanelProcess panel("Ravek.exe", f.suffix);
    ASSERT_TRUE(mon.WaitConnected());
    HWND main = panel.MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(TextOf(main), Caption("]: Инициализация", f.suffix));
    RECT client{}, place{};
    GetClientRect(main, &client);
    GetWindowRect(main, &place);
    EXPECT_EQ(client.right, 481);
    EXPECT_EQ(client.bottom, 255);
    EXPECT_EQ(place.left, 193);
    EXPECT_EQ(place.top, 108);
    EXPECT_EQ(TabCount(main), 6) << "no terminal tab without ShowTerminal";
    HWND about = PageOf(main, "О программе");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(TextOf(GetDlgItem(about, 1702)), L"Ravek");
    EXPECT_EQ(TextOf(GetDlgItem(about, 1703)), W("версия 0.43b"));
    const RECT panel25 = PlaceOf(GetDlgItem(about, 1701));
    EXPECT_EQ(panel25.left, 8);
    EXPECT_EQ(panel25.top, 8);
    EXPECT_EQ(panel25.right - panel25.left, 453);
    EXPECT_EQ(panel25.bottom - panel25.top, 121);

    const struct {
        uint8_t state;
        const char* ending;
    } states[] = {{csOnline, "]"}, {csDeviceFail, "]: Устройство не найдено"}, {csOffline, "]: Нет ответа от UPS"}};
    for (const auto& s : states) {
        ASSERT_TRUE(mon.Send(mcCommState, {s.state}));
        EXPECT_TRUE(WaitText(main, Caption(s.ending, f.suffix))) << s.ending;
    }

    // Each of these is dropped; the link state after them shows that the
    // panel read past them and is still there.
    const std::vector<Msg> malformed = {
        {mcCommState, {}},
        {mcCommState, {csOnline, 0}},
        {mcCommState, {3}},
        {mcClose, {}},
        {mcClose, {1, 1}},
        {mcActivate, {0}},
        {mcStatus, Bytes(41)},
        {mcStatus, Bytes(43)},
        {mcAnswer, {}},
        {mcNoAnswer, {0}},
        {mcLogRecord, Bytes(210)},
        {mcReload, {rkOptions}},
        {mcClearLog, {}},
        {15, {}},
        {200, {1}},
    };
    for (const Msg& m : malformed) ASSERT_TRUE(mon.Send(m.code, m.payload)) << Describe({m});
    ASSERT_TRUE(mon.Send(mcActivate));
    ASSERT_TRUE(mon.Send(mcCommState, {csOnline}));
    EXPECT_TRUE(WaitText(main, Caption("]", f.suffix)));
    EXPECT_FALSE(panel.Ended(0));

    // The pipe is taken: a second panel of this suffix gives up.
    {
        PanelProcess second("Ravek.exe", f.suffix);
        ExpectNoLinkBoxAndEnd(second);
    }
    EXPECT_FALSE(panel.Ended(0));

    // 1: the monitor is ending; the panel goes at once and still writes its place.
    ASSERT_TRUE(mon.Send(mcClose, {1}));
    ASSERT_TRUE(panel.Ended(15000));
    EXPECT_EQ(panel.ExitCode(), 0u);
    EXPECT_EQ(f.IniInt("FormTop"), 108);
    EXPECT_EQ(f.IniInt("FormLeft"), 193);
}

TEST(RavekExe, SettingsReadAtStartKeepTheWindowOnTheDesktopAndClose0EndsNormally) {
    Folder f("pnIni");
    FakeMonitor mon(f.suffix);
    WriteBytes(f.Ini(), "[Main]\r\nFormTop=-20\r\nFormLeft=5000\r\nShowTerminal=1\r\nSignalCheckInterval=-5\r\n");
    PanelProcess panel("Ravek.exe", f.suffix);
    HWND main = panel.MainWindow();
    ASSERT_NE(main, nullptr);
    RECT place{};
    GetWindowRect(main, &place);
    EXPECT_EQ(place.top, 0);
    EXPECT_EQ(place.right, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(TabCount(main), 7);
    ASSERT_NE(PageOf(main, "Терминал"), nullptr);
    // The pipe is served although the period in the file is no valid one.
    ASSERT_TRUE(mon.Send(mcCommState, {csDeviceFail}));
    EXPECT_TRUE(WaitText(main, Caption("]: Устройство не найдено", f.suffix)));

    ASSERT_TRUE(mon.Send(mcClose, {0}));
    ASSERT_TRUE(panel.Ended(15000));
    EXPECT_EQ(panel.ExitCode(), 0u);
    EXPECT_EQ(f.IniInt("FormTop"), 0);
    EXPECT_EQ(f.IniInt("FormLeft"), place.left);
    EXPECT_EQ(f.IniInt("ShowTerminal"), 1) << "the rest of the file stays";
}

TEST(RavekExe, ABrokenPipeShowsTheLinkErrorAndEnds) {
    Folder f("pnBroken");
    FakeMonitor mon(f.suffix);
    PanelProcess panel("Ravek.exe", f.suffix);
    ASSERT_NE(panel.MainWindow(), nullptr);
    mon.Close();
    HWND box = panel.Box("Ошибка");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), W(LinkError));
    Sleep(600);
    EXPECT_EQ(panel.Windows(L"#32770", true).size(), 1u) << "the box comes once";
    PressOk(box);
    ASSERT_TRUE(panel.Ended(15000));
    EXPECT_EQ(panel.ExitCode(), 0u);
    EXPECT_EQ(f.IniInt("FormTop"), 108);
}

TEST(RavekExe, ASettingsFileThatCannotBeWrittenIsReportedAndTheEndGoesOn) {
    Folder f("pnNoIni");
    FakeMonitor mon(f.suffix, false);  // no data folder: nowhere to write
    PanelProcess panel("Ravek.exe", f.suffix);
    ASSERT_NE(panel.MainWindow(), nullptr);
    ASSERT_TRUE(mon.Send(mcClose, {1}));
    HWND box = panel.Box("Ravek");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), W("Unable to write to " + f.Ini() + "."));
    PressOk(box);
    ASSERT_TRUE(panel.Ended(15000));
    EXPECT_EQ(panel.ExitCode(), 0u);
    EXPECT_FALSE(FileThere(f.path));
}

TEST(RavekExe, WithTheRealMonitorTheLinkStateShowsAndTheMonitorsEndEndsThePanel) {
    Folder f("pnPulvik");
    MonitorProcess mon(f.suffix);
    ASSERT_TRUE(mon.started);
    // The monitor makes its pipe while it starts; a panel started too early gives up.
    ASSERT_TRUE(WaitUntil([&] { return FileThere(f.path + "Pulvik.ups"); }, 20000));
    PanelProcess panel("Ravek.exe", f.suffix);
    HWND main = panel.MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(WaitText(main, Caption("]: Устройство не найдено", f.suffix)));
    mon.Close();
    ASSERT_TRUE(panel.Ended(20000));
    ASSERT_TRUE(mon.Ended(20000)) << "the monitor waited for the panel to go";
    EXPECT_EQ(mon.ExitCode(), 0u);
    EXPECT_EQ(f.IniInt("FormTop"), 108);
}

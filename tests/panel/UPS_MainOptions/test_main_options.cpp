// The options page of the real Ravek.exe, run from the rig folder against the
// simulated bridge and a monitor of our own: the device list, "Применить"
// with the settings file and the reload request, the autorun value, a
// settings file that cannot be written; and the drop-down rule in this
// process.
#include <gtest/gtest.h>

#include <memory>

#include "panel/UPS_Main.h"
#include "resources/forms/MainForm.h"
#include "resources/forms/tsOptions.h"
#include "shared/UPS_Proc.h"
#include "tests/common/PanelTestUtil.h"
#include "tests/sim/SimControl.h"

#include <sddl.h>  // after windows.h

namespace {

const char RunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

TUpsSim& Sim() {
    static TUpsSim sim;
    return sim;
}

// The simulator's interfaces, replaced as a whole.
void Plug(const std::string& lines) { ASSERT_TRUE(Sim().Ok("RESET\n" + lines)) << Sim().Cmd("RESET\n" + lines); }

class OptionsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Sim().Start());
        Sim().UseInThisProcess();  // the panels started here inherit it
    }
};

LRESULT Call(HWND wnd, UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendWaiting(wnd, msg, wp, lp); }

// Ravek.exe linked with a monitor of our own, its settings file written first.
struct Panel {
    std::string suffix, folder;
    FakeMonitor mon;
    std::unique_ptr<PanelProcess> proc;
    HWND main = nullptr, page = nullptr;

    explicit Panel(std::string sfx, const std::string& ini = "", bool dataFolder = true)
        : suffix(std::move(sfx)), folder(DataFolderOf(suffix)), mon(suffix, dataFolder) {
        if (!ini.empty()) WriteBytes(Ini(), "[Main]\r\n" + ini);
        proc = std::make_unique<PanelProcess>("Ravek.exe", suffix);
        if (!mon.WaitConnected()) return;
        main = proc->MainWindow();
        if (main) page = PageOf(main, "Настройка");
    }
    ~Panel() {
        proc.reset();
        if (!suffix.empty())
            RemoveTree(folder);
        else
            DeleteFileA(Ini().c_str());
    }
    std::string Ini() const { return folder + "Pulvik.ini"; }
    std::string IniText(const char* key) const {
        char buf[1024] = {};
        GetPrivateProfileStringA("Main", key, "<none>", buf, sizeof buf, Ini().c_str());
        return buf;
    }
    HWND Control(int id) const { return GetDlgItem(page, id); }
    // A click, as the button reports it; the handler has run on return.
    void Click(int id) { Call(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id))); }
    void Type(int id, const std::wstring& text) {
        Call(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    std::vector<std::wstring> Devices() const {
        HWND combo = Control(IDC_cbDevice);
        std::vector<std::wstring> items;
        const LRESULT n = Call(combo, CB_GETCOUNT);
        for (LRESULT i = 0; i < n; ++i) {
            wchar_t buf[512] = {};
            Call(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
            items.push_back(buf);
        }
        return items;
    }
    LRESULT Selected() const { return Call(Control(IDC_cbDevice), CB_GETCURSEL); }
    // "Применить": the settings are written and the monitor asked to reload them.
    void Apply() {
        Click(IDC_btnApply);
        Msg got;
        ASSERT_TRUE(mon.Next(got));
        EXPECT_EQ(got, (Msg{mcReload, {rkOptions}})) << Describe({got});
    }
};

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The autorun value of a name, or "<none>".
std::string RunValue(const std::string& name) {
    char buf[1024] = {};
    DWORD size = sizeof buf - 1, type = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, RunKey, name.c_str(), RRF_RT_ANY, &type, buf, &size) != ERROR_SUCCESS)
        return "<none>";
    return type == REG_SZ ? std::string(buf) : "<not REG_SZ>";
}

void SetRunValue(const std::string& name, const std::string& data) {
    RegSetKeyValueA(HKEY_CURRENT_USER, RunKey, name.c_str(), REG_SZ, data.c_str(), static_cast<DWORD>(data.size() + 1));
}

void DeleteRunValue(const std::string& name) { RegDeleteKeyValueA(HKEY_CURRENT_USER, RunKey, name.c_str()); }

// The panel's font, as the test measures a text in it.
int TextWidth(const std::wstring& text) {
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return size.cx;
}

}  // namespace

TEST_F(OptionsTest, DeviceListOnlyReadWriteDevicesNumberedTwinsAndApplyWritesPathsAndValues) {
    Plug(
        "IFACE a1 mfg=Maker product=Bridge\n"
        "IFACE a2 mfg=Maker product=Bridge\n"
        "IFACE a3 mfg=MAKER product=BRIDGE\n"
        "IFACE n1 mfg=- product=- vid=1234 pid=00AB\n"
        "IFACE q1 open=query mfg=Query product=Only\n"
        "IFACE x1 open=none mfg=No product=Access\n");
    const std::string a1 = Sim().Path("a1"), a2 = Sim().Path("a2"), a3 = Sim().Path("a3");
    Panel p(UniqueSuffix("poList"), "Device=" + a3 + "\r\n");
    ASSERT_NE(p.page, nullptr);

    // Twins by the combo box's search, which ignores case: the third one is
    // numbered although its texts are in capitals.
    EXPECT_EQ(p.Devices(),
              (std::vector<std::wstring>{L"1234/00AB", L"Maker/Bridge", L"Maker/Bridge/#1", L"MAKER/BRIDGE/#2"}));
    EXPECT_EQ(p.Selected(), 3) << "the configured device";
    EXPECT_EQ(TextOf(p.Control(IDC_cbDevice)), L"MAKER/BRIDGE/#2");
    EXPECT_EQ(Sim().Handles("a1"), 0) << "the listing keeps no device open";
    EXPECT_EQ(Sim().Handles("a3"), 0);

    // Values as typed: a text that is no number gives the minimum, one
    // beyond the range the maximum; the snapshot is written in milliseconds.
    p.Type(IDC_seInterval, L"abc");
    p.Type(IDC_seFastInterval, L"99999");
    p.Type(IDC_seFlushInterval, L"90");
    p.Type(IDC_seTimeout, L"2000");
    // Leaving a spin edit brings its text into the range.
    Call(p.page, WM_COMMAND, MAKEWPARAM(IDC_seFastInterval, EN_KILLFOCUS),
         reinterpret_cast<LPARAM>(p.Control(IDC_seFastInterval)));
    EXPECT_EQ(TextOf(p.Control(IDC_seFastInterval)), L"60000");
    EXPECT_EQ(TextOf(p.Control(IDC_seInterval)), L"abc");
    p.Apply();
    EXPECT_EQ(p.IniText("Interval"), "500");
    EXPECT_EQ(p.IniText("FailInterval"), "60000");
    EXPECT_EQ(p.IniText("StatInterval"), "90000");
    EXPECT_EQ(p.IniText("TimeOut"), "2000");
    EXPECT_EQ(p.IniText("Device"), a3);

    // Each item stands for its own device's path, not for its text.
    const struct {
        WPARAM item;
        std::string path;
    } picks[] = {{1, a1}, {2, a2}};
    for (const auto& pick : picks) {
        Call(p.Control(IDC_cbDevice), CB_SETCURSEL, pick.item);
        p.Apply();
        EXPECT_EQ(p.IniText("Device"), pick.path) << pick.item;
    }

    // A path typed into the box, with blanks around it.
    Call(p.Control(IDC_cbDevice), CB_SETCURSEL, static_cast<WPARAM>(-1));
    p.Type(IDC_cbDevice, L"  \\\\.\\pipe\\typed  ");
    p.Apply();
    EXPECT_EQ(p.IniText("Device"), "\\\\.\\pipe\\typed");

    // "Обновить" lists the devices of now; the typed path stays in the box.
    ASSERT_TRUE(Sim().Ok("UNPLUG n1 quiet\nIFACE a4 mfg=Maker product=Bridge"));
    p.Click(IDC_btnRefreshDevices);
    EXPECT_EQ(p.Devices(),
              (std::vector<std::wstring>{L"Maker/Bridge", L"Maker/Bridge/#1", L"MAKER/BRIDGE/#2", L"Maker/Bridge/#3"}));
    EXPECT_EQ(p.Selected(), CB_ERR);
    EXPECT_EQ(TextOf(p.Control(IDC_cbDevice)), L"\\\\.\\pipe\\typed");
    EXPECT_EQ(Sim().Handles("a4"), 0);
}

TEST_F(OptionsTest, AConfiguredDeviceNotPluggedInStaysConfiguredAndTheListOpensWideEnough) {
    const std::wstring longName = L"A maker whose name is much longer than the device box is wide";
    Plug("IFACE w1 mfg=\"" + std::string(longName.begin(), longName.end()) + "\" product=P\n");
    const std::string gone = "\\\\.\\pipe\\UpsSim.gone#hid#vid_fff0&pid_0001#1#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    Panel p(UniqueSuffix("poGone"), "Device=" + gone + "\r\nTimeOut=2000\r\nStatInterval=90000\r\n");
    ASSERT_NE(p.page, nullptr);
    EXPECT_EQ(p.Devices(), (std::vector<std::wstring>{longName + L"/P"}));
    EXPECT_EQ(p.Selected(), CB_ERR);
    EXPECT_EQ(TextOf(p.Control(IDC_cbDevice)), Wide(gone));
    EXPECT_EQ(TextOf(p.Control(IDC_seTimeout)), L"2000");
    EXPECT_EQ(TextOf(p.Control(IDC_seFlushInterval)), L"90");

    HWND combo = p.Control(IDC_cbDevice);
    Call(combo, CB_SHOWDROPDOWN, TRUE);
    EXPECT_EQ(Call(combo, CB_GETDROPPEDWIDTH), TextWidth(longName + L"/P") + 25);
    Call(combo, CB_SHOWDROPDOWN, FALSE);

    p.Apply();
    EXPECT_EQ(p.IniText("Device"), gone);
    EXPECT_EQ(p.IniText("Interval"), "2500");
    EXPECT_EQ(p.IniText("FailInterval"), "1000");
    EXPECT_EQ(p.IniText("StatInterval"), "90000");
    EXPECT_EQ(p.IniText("TimeOut"), "2000");
}

TEST_F(OptionsTest, AutorunValueWrittenAndRemovedWithAndWithoutASuffix) {
    Plug("");
    // A blank in the suffix: the monitor started from the value must see it whole.
    const std::string suffix = UniqueSuffix("po Run");
    // The monitor beside the panel, wherever the panel runs from.
    const struct {
        std::string suffix, name, args;
    } cases[] = {
        {suffix, "Pulvik_" + suffix, " /Suffix:\"" + suffix + "\""},
        {"", "Pulvik", ""},
    };
    std::vector<std::string> args = SplitCommandLine("\"C:\\x\\Pulvik.exe\"" + cases[0].args);
    args.erase(args.begin());
    std::string seen;
    EXPECT_TRUE(FindSwitchIn(args, "/Suffix", seen));
    EXPECT_EQ(seen, suffix);
    auto data = [](const Panel& p, const std::string& args) { return "\"" + p.proc->Folder() + "Pulvik.exe\"" + args; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteRunValue(c.name);
        {
            Panel p(c.suffix);
            ASSERT_NE(p.page, nullptr);
            HWND box = p.Control(IDC_cbAutorun);
            EXPECT_EQ(Call(box, BM_GETCHECK), BST_UNCHECKED);
            Call(box, BM_CLICK);
            EXPECT_EQ(Call(box, BM_GETCHECK), BST_CHECKED);
            EXPECT_EQ(RunValue(c.name), data(p, c.args));
            Call(box, BM_CLICK);
            EXPECT_EQ(Call(box, BM_GETCHECK), BST_UNCHECKED);
            EXPECT_EQ(RunValue(c.name), "<none>");
        }
        // A value found at start checks the box, which writes it again for
        // this panel.
        SetRunValue(c.name, "\"C:\\elsewhere\\Pulvik.exe\"");
        {
            Panel p(c.suffix);
            ASSERT_NE(p.page, nullptr);
            EXPECT_EQ(Call(p.Control(IDC_cbAutorun), BM_GETCHECK), BST_CHECKED);
            EXPECT_EQ(RunValue(c.name), data(p, c.args));
        }
        DeleteRunValue(c.name);
    }
}

// The Run key readable only, as the machine-wide key is for a user without
// administrator rights; its own security comes back at the end.
class ReadOnlyRunKey {
public:
    ReadOnlyRunKey() {
        if (RegOpenKeyExA(HKEY_CURRENT_USER, RunKey, 0, READ_CONTROL | WRITE_DAC, &key_) != ERROR_SUCCESS) return;
        DWORD size = 0;
        RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, nullptr, &size);
        saved_.resize(size);
        PSECURITY_DESCRIPTOR readOnly = nullptr;
        ok_ = RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data(), &size) == ERROR_SUCCESS &&
              ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KR;;;WD)", SDDL_REVISION_1, &readOnly,
                                                                   nullptr) &&
              RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, readOnly) == ERROR_SUCCESS;
        LocalFree(readOnly);
    }
    ~ReadOnlyRunKey() {
        if (!key_) return;
        if (ok_) RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data());
        RegCloseKey(key_);
    }
    bool Ok() const { return ok_; }

private:
    HKEY key_ = nullptr;
    std::vector<BYTE> saved_;
    bool ok_ = false;
};

TEST_F(OptionsTest, AutorunRefusedTheBoxOnceAndTheCheckBoxGoesBack) {
    Plug("");
    const std::string suffix = UniqueSuffix("poDenied");
    {
        ReadOnlyRunKey denied;
        ASSERT_TRUE(denied.Ok());
        Panel p(suffix);
        ASSERT_NE(p.page, nullptr);
        HWND check = p.Control(IDC_cbAutorun);
        EXPECT_EQ(Call(check, BM_GETCHECK), BST_UNCHECKED);
        PostMessageW(check, BM_CLICK, 0, 0);
        HWND box = p.proc->Box("Ошибка");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(BoxText(box), W("Не удалось установить опцию автозапуска, доступ запрещен."));
        PressOk(box);
        EXPECT_TRUE(WaitUntil([&] { return Call(check, BM_GETCHECK) == BST_UNCHECKED; }));
        // Unchecking cannot write either, and says nothing.
        Sleep(500);
        EXPECT_TRUE(p.proc->Windows(L"#32770", true).empty()) << "one box only";
        EXPECT_EQ(Call(check, BM_GETCHECK), BST_UNCHECKED);
    }
    EXPECT_EQ(RunValue("Pulvik_" + suffix), "<none>");
}

TEST_F(OptionsTest, ASettingsFileThatCannotBeWrittenIsReportedAndNoReloadIsSent) {
    Plug("");
    Panel p(UniqueSuffix("poNoIni"), "", false);  // no data folder: nowhere to write
    ASSERT_NE(p.page, nullptr);
    PostMessageW(p.page, WM_COMMAND, MAKEWPARAM(IDC_btnApply, BN_CLICKED),
                 reinterpret_cast<LPARAM>(p.Control(IDC_btnApply)));
    HWND box = p.proc->Box("Ravek");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), W("Unable to write to " + p.Ini() + "."));
    PressOk(box);
    Msg got;
    EXPECT_FALSE(p.mon.Next(got, 1000)) << Describe({got});
    EXPECT_FALSE(FileThere(p.folder));
}

// The rule in this process: the list as wide as its widest item + 25, never
// narrower than the box, also when it is empty.
TEST(DropDownWidth, WidestItemPlus25NeverBelowTheBox) {
    HWND parent = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HWND combo = CreateWindowExW(0, L"ComboBox", L"", WS_CHILD | CBS_DROPDOWN, 0, 0, 278, 200, parent, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(combo, nullptr);
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A text of about the given width in that font.
    auto textOf = [](int width) {
        std::wstring s;
        while (TextWidth(s) < width) s += L"Ж";
        return s;
    };
    const std::wstring narrow = textOf(100), wide = textOf(300), cyr = L"Источник бесперебойного питания";
    const struct {
        std::vector<std::wstring> items;
        int width;
    } cases[] = {
        {{}, 278},
        {{narrow, cyr}, std::max(278, TextWidth(cyr) + 25)},
        {{narrow, wide, cyr}, TextWidth(wide) + 25},
    };
    for (const auto& c : cases) {
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        for (const auto& item : c.items) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        TMainForm::AdjustDropDownWidth(combo);
        EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0), c.width) << c.items.size();
    }
    EXPECT_GE(TextWidth(wide) + 25, 325);
    DestroyWindow(parent);
    DeleteObject(font);
}

// The page with the simulated devices for a person to look at: run with
// --gtest_also_run_disabled_tests while tests/panel/UPS_MainOptions/snapshot.sh
// takes the picture of the screen.
TEST_F(OptionsTest, DISABLED_Snapshot) {
    Plug(
        "IFACE s1 mfg=\"Simulated Devices\" product=\"Simulated UPS bridge\"\n"
        "IFACE s2 mfg=- product=- vid=0D9F pid=0004\n"
        "IFACE s3 mfg=\"A maker with a name longer than the device box is wide\" product=\"USB bridge\"\n");
    Panel p(UniqueSuffix("poShot"), "Device=" + Sim().Path("s1") + "\r\n");
    ASSERT_NE(p.page, nullptr);
    Call(GetDlgItem(p.main, IDC_pcMain), TCM_SETCURFOCUS, 4);  // the fifth tab shown: no terminal tab
    Sleep(8000);
}

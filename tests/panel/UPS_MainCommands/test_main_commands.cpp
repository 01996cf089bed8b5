// The command list of "Дополнительно" and the command editor in the real
// panel (CmdProbe.exe), against a monitor of our own: the list from
// "Cmds.ups", adding, changing and deleting through the editor with the file
// written again and the monitor told, the refusal to delete a command that an
// event runs, and the bytes that "Выполнить" sends.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <memory>

#include "resources/RavekForms.h"
#include "tests/common/PanelTestUtil.h"
#include "tests/panel/UPS_MainCommands/CmdProbe.h"

namespace {

// The records of a file image, after its header; a partial record fails.
std::vector<TCommandRec> RecordsOf(const std::string& bytes) {
    std::vector<TCommandRec> list;
    EXPECT_GE(bytes.size(), 10u);
    if (bytes.size() < 10) return list;
    EXPECT_EQ(bytes.substr(0, 10), Header(43, fkCommands, 2));
    EXPECT_EQ((bytes.size() - 10) % sizeof(TCommandRec), 0u);
    for (std::size_t at = 10; at + sizeof(TCommandRec) <= bytes.size(); at += sizeof(TCommandRec)) {
        TCommandRec r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        list.push_back(r);
    }
    return list;
}

struct Panel {
    std::string suffix = UniqueSuffix("pnCmds");
    FakeMonitor mon{suffix};
    std::string file = DataFolderOf(suffix) + "Cmds.ups";
    std::unique_ptr<PanelProcess> panel;
    HWND main = nullptr, page = nullptr;

    ~Panel() {
        panel.reset();
        RemoveTree(DataFolderOf(suffix));
    }
    bool Start() {
        panel = std::make_unique<PanelProcess>("CmdProbe.exe", suffix);
        if (!mon.WaitConnected()) return false;
        main = panel->MainWindow();
        page = main ? PageOf(main, "Дополнительно") : nullptr;
        return page != nullptr;
    }
    LRESULT Call(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendWaiting(main, msg, wp, lp); }
    HWND Control(int id) { return GetDlgItem(page, id); }
    int Rows() { return static_cast<int>(SendMessageW(Control(IDC_lvCommands), LVM_GETITEMCOUNT, 0, 0)); }
    std::wstring Caption(int row) {
        const ATOM atom = static_cast<ATOM>(Call(CmdProbeCaption, static_cast<WPARAM>(row)));
        wchar_t text[256] = {};
        if (atom) {
            GlobalGetAtomNameW(atom, text, 256);
            GlobalDeleteAtom(atom);
        }
        return text;
    }
    std::vector<std::wstring> Captions() {
        std::vector<std::wstring> c;
        for (int i = 0; i < Rows(); ++i) c.push_back(Caption(i));
        return c;
    }
    // Enabled state of "Изменить...", "Удалить", "Выполнить".
    std::vector<bool> Buttons() {
        return {IsWindowEnabled(Control(IDC_btnEditCommand)) != 0, IsWindowEnabled(Control(IDC_btnDelCommand)) != 0,
                IsWindowEnabled(Control(IDC_btnExecuteCommand)) != 0};
    }
    void Click(int id) {
        PostMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id)));
    }
    bool SetState(TCommState s, const std::string& ending) {
        return mon.Send(mcCommState, {uint8_t{s}}) && WaitText(main, PanelCaption(ending, suffix));
    }
    // Everything sent before has been read once the caption has changed.
    bool Sync() {
        const bool online = TextOf(main) == PanelCaption("]", suffix);
        return online ? SetState(csDeviceFail, "]: Устройство не найдено") && SetState(csOnline, "]")
                      : SetState(csOnline, "]") && SetState(csDeviceFail, "]: Устройство не найдено");
    }
    HWND Window(const wchar_t* cls) {
        HWND found = nullptr;
        WaitUntil(
            [&] {
                auto w = panel->Windows(cls, true);
                found = w.empty() ? nullptr : w.front();
                return found != nullptr;
            },
            10000);
        return found;
    }
    HWND WaitWindow() {
        auto w = panel->Windows(L"TWaitForm", true);
        return w.empty() ? nullptr : w.front();
    }
    // Nothing further has been sent to the monitor.
    bool Quiet() {
        Msg got;
        return Sync() && !mon.Next(got, 300);
    }
    void ExpectReload() {
        Msg got;
        ASSERT_TRUE(mon.Next(got));
        EXPECT_EQ(got, (Msg{mcReload, {rkCommands}})) << Describe({got});
    }
};

// The editor as the user fills it.
struct Editor {
    HWND wnd;
    HWND Item(int id) const { return GetDlgItem(wnd, id); }
    void Set(int id, const std::string& text1251) const {
        const std::wstring w = W(text1251);
        SendWaiting(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
    }
    std::wstring Text(int id) const { return TextOf(Item(id)); }
    void Choose(int entry) const {
        SendWaiting(Item(IDC_CmdcbCommand), CB_SETCURSEL, static_cast<WPARAM>(entry));
        SendWaiting(wnd, WM_COMMAND, MAKEWPARAM(IDC_CmdcbCommand, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(Item(IDC_CmdcbCommand)));
    }
    int Chosen() const { return static_cast<int>(SendMessageW(Item(IDC_CmdcbCommand), CB_GETCURSEL, 0, 0)); }
    void Press(int id) const {
        PostMessageW(wnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
    }
    void Cancel() const {
        Press(IDC_CmdbtnCancel);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(wnd); }));
    }
};

// The editor that a button of the page opens.
Editor Open(Panel& p, int button) {
    p.Click(button);
    return Editor{p.Window(L"TCmdForm")};
}

// OK was refused: the box over the editor, answered; the editor stays open.
void ExpectRefused(Panel& p, const Editor& e) {
    HWND box = p.panel->Box("Внимание!", 10000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), W("Неправильно заполнено одно из обязятельных полей."));
    PressOk(box);
    EXPECT_TRUE(IsWindowVisible(e.wnd)) << "the editor stays open";
}

}  // namespace

TEST(CommandList, ShowsTheFileAndKeepsItThroughTheEditor) {
    Panel p;
    // Two whole records and half of a third.
    std::string bytes = FileImage({Command(9, ccTest, "Тест батареи", ""), Command(3, ccBeepOff, "Тишина", "AB")});
    bytes += bytes.substr(10, sizeof(TCommandRec) / 2);
    WriteBytes(p.file, bytes);
    ASSERT_TRUE(p.Start());
    EXPECT_EQ(p.Captions(), (std::vector<std::wstring>{W("Тест батареи"), W("Тишина")}));
    EXPECT_EQ(p.Call(CmdProbeRowId, 1), 3);
    EXPECT_EQ(p.Buttons(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(IsWindowEnabled(p.Control(IDC_btnNewCommand)));

    // Offline a selection allows changing and deleting, not running; the link
    // coming up allows running.
    p.Call(CmdProbeSelect, 1);
    EXPECT_EQ(p.Buttons(), (std::vector<bool>{true, true, false}));
    ASSERT_TRUE(p.SetState(csOnline, "]"));
    EXPECT_EQ(p.Buttons(), (std::vector<bool>{true, true, true}));
    p.Call(CmdProbeSelect, static_cast<WPARAM>(-1));
    EXPECT_EQ(p.Buttons(), (std::vector<bool>{false, false, false}));
    // Typing the start of a description selects its command, whatever the case.
    SendWaiting(p.Control(IDC_lvCommands), WM_CHAR, W("т")[0], 1);
    EXPECT_EQ(SendMessageW(p.Control(IDC_lvCommands), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
    p.Call(CmdProbeSelect, static_cast<WPARAM>(-1));

    // A new command: the next identifier after the largest, the switch-off
    // time as minutes and seconds in hexadecimal.
    Editor e = Open(p, IDC_btnNewCommand);
    ASSERT_NE(e.wnd, nullptr);
    EXPECT_EQ(TextOf(e.wnd), W("Редактор команд"));
    EXPECT_FALSE(IsWindowEnabled(p.main)) << "modal";
    EXPECT_EQ(e.Chosen(), 0);
    e.Set(IDC_edCommandDescr, "Выключить");
    e.Choose(3);
    EXPECT_TRUE(IsWindowVisible(e.Item(IDC_sePowerOffMin)));
    EXPECT_FALSE(IsWindowVisible(e.Item(IDC_edCustomCommand)));
    e.Set(IDC_sePowerOffMin, "2");
    e.Set(IDC_sePowerOffSec, "30");
    e.Press(IDC_CmdbtnOk);
    p.ExpectReload();
    auto recs = RecordsOf(ReadBytes(p.file));
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[2].FId, 10u);
    EXPECT_EQ(recs[2].FCode, ccPowerOff);
    EXPECT_EQ(recs[2].FParameter.Str(), "021E");
    EXPECT_EQ(recs[2].FDescription.Str(), "Выключить");
    EXPECT_TRUE(IsWindowEnabled(p.main));

    // Opened again it shows its times; changed to the self-test it keeps its
    // parameter, and only its row's caption changes.
    p.Call(CmdProbeSelect, 2);
    e = Open(p, IDC_btnEditCommand);
    ASSERT_NE(e.wnd, nullptr);
    EXPECT_EQ(e.Chosen(), 3);
    EXPECT_EQ(e.Text(IDC_sePowerOffMin), L"2");
    EXPECT_EQ(e.Text(IDC_sePowerOffSec), L"30");
    e.Set(IDC_edCommandDescr, "Проверка");
    e.Choose(0);
    e.Press(IDC_CmdbtnOk);
    p.ExpectReload();
    recs = RecordsOf(ReadBytes(p.file));
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[2].FId, 10u);
    EXPECT_EQ(recs[2].FCode, ccTest);
    EXPECT_EQ(recs[2].FParameter.Str(), "021E");
    EXPECT_EQ(p.Captions(), (std::vector<std::wstring>{W("Тест батареи"), W("Тишина"), W("Проверка")}));

    // Cancel changes nothing.
    const std::string before = ReadBytes(p.file);
    e = Open(p, IDC_btnEditCommand);
    ASSERT_NE(e.wnd, nullptr);
    e.Set(IDC_edCommandDescr, "Другое");
    PostMessageW(e.Item(IDC_edCommandDescr), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntil([&] { return p.panel->Windows(L"TCmdForm", true).empty(); }));
    EXPECT_TRUE(p.Quiet());
    EXPECT_EQ(ReadBytes(p.file), before);
    EXPECT_EQ(p.Caption(2), W("Проверка"));
}

TEST(CommandList, TheEditorRefusesWhatTheMonitorCannotSend) {
    Panel p;
    ASSERT_TRUE(p.Start());
    EXPECT_EQ(p.Rows(), 0);
    EXPECT_EQ(p.Buttons(), (std::vector<bool>{false, false, false}));
    struct Case {
        const char* descr;
        int entry;
        int field;  // 0: none
        const char* value;
        bool accepted;
        TCommandCode code;
        const char* parameter;
    };
    const Case cases[] = {
        {"", 0, 0, "", false, ccTest, ""},
        {"Пусто", 5, IDC_edCustomCommand, "", false, ccTest, ""},
        {"Пробелы", 5, IDC_edCustomCommand, "   ", false, ccTest, ""},
        {"Три цифры", 5, IDC_edCustomCommand, "1B 2", false, ccTest, ""},
        {"Своя", 5, IDC_edCustomCommand, "1b 2C", true, ccCustomCommand, "1b 2C"},
        {"Включить", 4, IDC_sePowerOn, "65535", true, ccPowerOn, "FFFF"},
        {"Включить", 4, IDC_sePowerOn, "300", true, ccPowerOn, "012C"},
        {"Выключить", 3, IDC_sePowerOffMin, "255", true, ccPowerOff, "FF00"},
        {" ", 10, 0, "", true, ccBeepOff, ""},
    };
    // Only hexadecimal digits, blanks and backspace can be typed.
    Editor k = Open(p, IDC_btnNewCommand);
    ASSERT_NE(k.wnd, nullptr);
    k.Choose(5);
    for (wchar_t ch : std::wstring(L"1ag\x0416 F;\x16"
                                   L"B\bc"))
        SendMessageW(k.Item(IDC_edCustomCommand), WM_CHAR, ch, 0);
    EXPECT_EQ(k.Text(IDC_edCustomCommand), L"1a Fc");
    k.Cancel();

    uint32_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.descr) + " / " + c.value);
        Editor e = Open(p, IDC_btnNewCommand);
        ASSERT_NE(e.wnd, nullptr);
        e.Set(IDC_edCommandDescr, c.descr);
        e.Choose(c.entry);
        if (c.field) e.Set(c.field, c.value);
        // Enter is the OK button.
        PostMessageW(e.Item(IDC_edCommandDescr), WM_KEYDOWN, VK_RETURN, 0);
        if (!c.accepted) {
            ExpectRefused(p, e);
            e.Cancel();
            EXPECT_TRUE(p.Quiet());
            continue;
        }
        p.ExpectReload();
        const auto recs = RecordsOf(ReadBytes(p.file));
        ASSERT_EQ(recs.size(), ++id);
        EXPECT_EQ(recs.back().FId, id);
        EXPECT_EQ(recs.back().FCode, c.code);
        EXPECT_EQ(recs.back().FParameter.Str(), c.parameter);
        EXPECT_EQ(recs.back().FDescription.Str(), c.descr);
    }
    EXPECT_EQ(p.Rows(), static_cast<int>(id));
}

TEST(CommandList, ACommandThatAnEventRunsStays) {
    Panel p;
    WriteBytes(p.file, FileImage({Command(7, ccTest, "Семь", ""), Command(8, ccBeepOn, "Восемь", "")}));
    ASSERT_TRUE(p.Start());
    auto del = [&](int row, bool yes) {
        p.Call(CmdProbeSelect, static_cast<WPARAM>(row));
        p.Click(IDC_btnDelCommand);
        HWND box = p.panel->Box("Внимание!", 10000);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(BoxText(box), W("Вы действительно хотите удалить этот элемент?"));
        PostMessageW(box, WM_COMMAND, yes ? IDYES : IDNO, 0);
    };
    const std::string before = ReadBytes(p.file);

    // Refused: an event runs command 7.
    p.Call(CmdProbeSetEvent, akCommand, 0);
    del(0, true);
    HWND box = p.panel->Box("Ошибка!", 10000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), W("Вы не можете удалить эту команду потому что на нее ссылается одно или несколько "
                              "событий. Сначала необходимо удалить или изменить эти события."));
    PressOk(box);
    EXPECT_TRUE(p.Quiet());
    EXPECT_EQ(p.Rows(), 2);
    EXPECT_EQ(ReadBytes(p.file), before);

    // Answered No: nothing either.
    p.Call(CmdProbeSetEvent, akExec, 0);
    del(0, false);
    EXPECT_TRUE(p.Quiet());
    EXPECT_EQ(p.Rows(), 2);

    // "07" names no command 7, " 8" no command 8; the buttons go with the row.
    p.Call(CmdProbeSetEvent, akCommand, 1);
    del(0, true);
    p.ExpectReload();
    EXPECT_EQ(p.Buttons(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(p.Captions(), std::vector<std::wstring>{W("Восемь")});
    const auto recs = RecordsOf(ReadBytes(p.file));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].FId, 8u);
    p.Call(CmdProbeSetEvent, akCommand, 2);
    del(0, true);
    p.ExpectReload();
    EXPECT_EQ(p.Rows(), 0);
    EXPECT_EQ(p.Call(CmdProbeCommandCount), 0);
    EXPECT_EQ(ReadBytes(p.file), Header(43, fkCommands, 2)) << "the header alone";
}

TEST(CommandList, RunSendsTheStoredBytesThenAPoll) {
    Panel p;
    WriteBytes(p.file,
               FileImage({Command(1, ccCustomCommand, "Своя", "1b 2C 3"), Command(2, ccPowerOff, "Выкл", "0100"),
                          Command(3, ccCustomCommand, "Мусор", "0G1")}));
    ASSERT_TRUE(p.Start());
    ASSERT_TRUE(p.SetState(csOnline, "]"));
    auto run = [&](int row, const Bytes& data) {
        p.Call(CmdProbeSelect, static_cast<WPARAM>(row));
        p.Click(IDC_btnExecuteCommand);
        Msg got;
        ASSERT_TRUE(p.mon.Next(got));
        EXPECT_EQ(got, (Msg{mcCommand, data})) << Describe({got});
        ASSERT_TRUE(p.mon.Next(got));
        EXPECT_EQ(got, (Msg{mcPollNow, {}})) << Describe({got});
    };

    // A stored switch-off: no wait window.
    run(1, {ccPowerOff, 0x01, 0x00});
    EXPECT_TRUE(p.Quiet());
    EXPECT_EQ(p.WaitWindow(), nullptr);
    ASSERT_TRUE(p.SetState(csOnline, "]"));

    // A custom command: blanks go, the odd digit is dropped, the wait window
    // holds the panel until the answer, and running again meanwhile does nothing.
    run(0, {ccCustomCommand, 0x1B, 0x2C});
    EXPECT_NE(p.WaitWindow(), nullptr);
    EXPECT_FALSE(IsWindowEnabled(p.main));
    p.Click(IDC_btnExecuteCommand);
    EXPECT_TRUE(p.Quiet());
    ASSERT_TRUE(p.mon.Send(mcAnswer, {0x0A}));
    EXPECT_TRUE(WaitUntil([&] { return p.WaitWindow() == nullptr && IsWindowEnabled(p.main); }));
    ASSERT_TRUE(p.SetState(csOnline, "]"));

    // A pair that is no hexadecimal number still takes its byte's place.
    run(2, {ccCustomCommand, 0x00});
    ASSERT_TRUE(p.mon.Send(mcNoAnswer, {}));
    EXPECT_TRUE(WaitUntil([&] { return p.WaitWindow() == nullptr; }));

    // The command was echoed as its own line on the terminal, as stored.
    if (HWND terminal = GetDlgItem(PageOf(p.main, "Терминал"), IDC_reTerminal)) {
        EXPECT_NE(TextOf(terminal).find(L"1b 2C 3\r"), std::wstring::npos) << TextOf(terminal);
    }
}

TEST(CommandList, StoredParametersOpenInTheirFields) {
    Panel p;
    WriteBytes(p.file, FileImage({Command(1, TCommandCode{0}, "Ноль", "AB"), Command(2, ccPowerOff, "Выкл", "Z9"),
                                  Command(3, ccPowerOn, "Вкл", "12c"), Command(4, ccPowerOn, "Много", "FFFFF"),
                                  Command(5, ccPowerOff, "Выкл", "FF3C"), Command(6, TCommandCode{14}, "Чужая", "")}));
    ASSERT_TRUE(p.Start());
    const struct {
        int entry, field;
        const wchar_t* text;
        int field2;
        const wchar_t* text2;
    } rows[] = {
        {5, IDC_edCustomCommand, L"", 0, nullptr},
        {3, IDC_sePowerOffMin, L"1", IDC_sePowerOffSec, L"0"},
        {4, IDC_sePowerOn, L"300", 0, nullptr},
        {4, IDC_sePowerOn, L"65535", 0, nullptr},
        {3, IDC_sePowerOffMin, L"255", IDC_sePowerOffSec, L"60"},
        {5, IDC_edCustomCommand, L"", 0, nullptr},
    };
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        p.Call(CmdProbeSelect, static_cast<WPARAM>(row));
        Editor e = Open(p, IDC_btnEditCommand);
        ASSERT_NE(e.wnd, nullptr);
        EXPECT_EQ(e.Chosen(), rows[row].entry);
        EXPECT_TRUE(IsWindowVisible(e.Item(rows[row].field)));
        EXPECT_EQ(e.Text(rows[row].field), rows[row].text);
        if (rows[row].field2) {
            EXPECT_EQ(e.Text(rows[row].field2), rows[row].text2);
        }
        if (row == 0) {
            // A code the editor does not know needs a valid text before OK.
            e.Press(IDC_CmdbtnOk);
            ExpectRefused(p, e);
        }
        e.Cancel();
    }
    EXPECT_TRUE(p.Quiet());
}

TEST(CommandList, AFileThatCannotBeWrittenIsSaidAndTheMonitorToldAnyway) {
    Panel p;
    // A folder of the file's name: nothing to read, nothing can be written.
    ASSERT_TRUE(CreateDirectoryA(p.file.c_str(), nullptr));
    ASSERT_TRUE(p.Start());
    EXPECT_EQ(p.Rows(), 0);
    Editor e = Open(p, IDC_btnNewCommand);
    ASSERT_NE(e.wnd, nullptr);
    e.Set(IDC_edCommandDescr, "Тест");
    e.Press(IDC_CmdbtnOk);
    HWND box = p.panel->Box("Ошибка", 10000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), W("Не удалось записать файл \"" + p.file + "\", доступ запрещен!"));
    PressOk(box);
    p.ExpectReload();
    EXPECT_EQ(p.Captions(), std::vector<std::wstring>{W("Тест")}) << "the list keeps the change";
}

TEST(CommandList, NoNewCommandAfterTheLastIdentifier) {
    Panel p;
    WriteBytes(p.file, FileImage({Command(0xFFFFFFFF, ccTest, "Последняя", "")}));
    const std::string before = ReadBytes(p.file);
    ASSERT_TRUE(p.Start());
    p.Click(IDC_btnNewCommand);
    // Said, instead of a new command that would take identifier 0.
    HWND box = p.panel->Box("Ravek", 10000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), L"Integer overflow.");
    PressOk(box);
    EXPECT_TRUE(p.Quiet());
    EXPECT_TRUE(p.panel->Windows(L"TCmdForm", false).empty());
    EXPECT_EQ(ReadBytes(p.file), before);
    EXPECT_TRUE(IsWindowEnabled(p.main));
}

// The page and the editor left on the screen for a few seconds, for a person
// to take a picture of: run with --gtest_also_run_disabled_tests.
TEST(CommandList, DISABLED_OnTheScreen) {
    Panel p;
    WriteBytes(p.file, FileImage({Command(1, ccTest, "Тест батареи", ""),
                                  Command(2, ccPowerOff, "Выключить через 2 мин", "0200"),
                                  Command(3, ccCustomCommand, "Своя команда", "1B 2C")}));
    ASSERT_TRUE(p.Start());
    ASSERT_TRUE(p.SetState(csOnline, "]"));
    SendMessageW(GetDlgItem(p.main, IDC_pcMain), TCM_SETCURFOCUS, 1, 0);
    p.Call(CmdProbeSelect, 1);
    p.Click(IDC_btnEditCommand);
    ASSERT_NE(p.Window(L"TCmdForm"), nullptr);
    Sleep(8000);
}

// The page "События" and the event editor in this process, against a monitor
// of our own: the list as the file holds it, every change rewriting the file
// and asking the monitor to reload it, the test request, and the editor's
// check of what the user typed.
//
// The panel takes its data folder and pipe from "/Suffix": the program runs
// itself again with a suffix of its own, so parallel tests never share them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "tests/common/PanelTestUtil.h"
#include "resources/RavekForms.h"
#include "base/Text.h"
#include "base/DateText.h"
#include "panel/UPS_Event.h"
#include "shared/UPS_Files.h"
#include "tests/common/MainFormTestAccess.h"
#include "tests/common/PanelProbe.h"
#include "panel/UPS_Main.h"
#include "shared/UPS_Proc.h"

namespace {

// Set once in main before any test runs. Both the fixture's data folder and the fake monitor take
// their names from it, so each process run with its own suffix gets its own folder and pipe.
std::string g_suffix;

// A rule as a file may hold it: any kind and action byte, enabled or not, and
// a mark in the reserved field that the page must keep.
TEventRec StoredRule(uint32_t id, uint8_t kind, uint8_t action, bool enabled = true, const std::string& param = "",
                     const std::string& expr = "") {
    // The casts let bytes with no matching enumerator through, such as kind 21 or action 8, so
    // tests can store records the page has to mark as errors.
    TEventRec r = Rule(id, static_cast<TEventKind>(kind), static_cast<TActionKind>(action), param, expr);
    r.FEnabled = enabled ? 1 : 0;
    // A fixed mark in the reserved field. Tests read it back after a move or an edit to show that
    // the record was written whole and not rebuilt field by field.
    r.FReserved = 0x5A;
    return r;
}

// Acts on the first visible top-level window of this process with the class
// (and the title, when one is given), from another thread, while this thread
// runs something modal.
class OnWindow {
public:
    // The worker starts in the initializer list. thread_ is declared last, so every field Run
    // reads is already built when the thread starts; moving that declaration up would let Run see
    // half-built members.
    OnWindow(const wchar_t* cls, std::wstring title, std::function<void(HWND)> act)
        : cls_(cls), title_(std::move(title)), act_(std::move(act)), thread_([this] { Run(); }) {}
    ~OnWindow() {
        // Setting done_ stops the polling when no matching window ever appeared. When act_ has
        // already run, Run has returned and the join ends at once.
        done_ = true;
        thread_.join();
    }
    // True only after act_ has returned, because found_ is set after the call.
    bool Found() const { return found_; }

private:
    // Polls every 10 ms until a window matches, runs the action at most once, then ends the
    // thread.
    void Run() {
        while (!done_) {
            if (HWND w = Find()) {
                act_(w);
                found_ = true;
                return;
            }
            Sleep(10);
        }
    }
    HWND Find() {
        for (HWND h : TopWindowsOf(GetCurrentProcessId(), cls_, true))
            if (title_.empty() || TextOf(h) == title_) return h;
        return nullptr;
    }
    const wchar_t* cls_;
    std::wstring title_;
    std::function<void(HWND)> act_;
    // Atomic because the worker writes them and the test thread reads them.
    std::atomic<bool> done_{false}, found_{false};
    std::thread thread_;
};

// From another thread, on the editor's window: as the user chooses and clicks.
void Choose(HWND dlg, int combo, int index) {
    HWND c = GetDlgItem(dlg, combo);
    // CB_SETCURSEL raises no CBN_SELCHANGE of its own, so the notification is sent by hand. That
    // way the dialog reacts as it would to a user and switches its page.
    SendMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // A cross-thread SendMessage, so it waits until the dialog's thread, pumping its modal loop,
    // has handled the change. The next step then sees the new page.
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
}
void Click(HWND dlg, int id) {
    // Posted, not sent, so the worker never waits on the click's handling, which may itself open
    // another modal box or end the dialog.
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

class EventsPage : public testing::Test {
protected:
    // Runs once for the whole suite, before any fixture builds a form.
    static void SetUpTestSuite() { Application.Initialize(); }

    void Start(const std::string& fileImage) {
        // The monitor comes first, so its pipe exists when the form connects.
        mon = std::make_unique<FakeMonitor>(g_suffix);
        // The file is written before the form exists, so the form reads this image on start. An
        // empty image writes nothing and leaves whatever the folder holds.
        if (!fileImage.empty()) WriteBytes(file, fileImage);
        TrustMonitorProgram(mon->Program());
        form = std::make_unique<TMainForm>();
        // Waiting here means any later message the tests wait for is sent over an open connection.
        ASSERT_TRUE(mon->WaitConnected());
        ASSERT_TRUE(form->Visible());
        form->pcMain.SetActivePageIndex(tsEvents);
    }
    void TearDown() override {
        // The form goes before the monitor, so the panel closes its end while the monitor is still
        // there. The folder is removed last, so the next Start begins with no file.
        form.reset();
        mon.reset();
        RemoveTree(dir);
    }

    HWND List() { return form->Item(IDC_lvEvents); }
    std::string Cell(int row, int col) {
        wchar_t buf[256] = {};
        LVITEMW item{};
        item.iSubItem = col;
        item.pszText = buf;
        item.cchTextMax = 256;
        // The text is limited to 256 wide characters, including the terminator.
        SendMessageW(List(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        // Converted so it compares directly with the narrow Russian literals in these tests.
        return WideToCp1251(buf);
    }
    // Each row as "identifier|А|Событие|Действие".
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        // The count comes from the list control itself, so Rows reports what is shown, not the
        // form's data.
        const int n = static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
            rows.push_back(std::to_string(form->EventRowId(i)) + "|" + Cell(i, 0) + "|" + Cell(i, 1) + "|" +
                           Cell(i, 2));
        return rows;
    }
    std::vector<TEventRec> FileRules() {
        const std::string bytes = ReadBytes(file);
        std::vector<TEventRec> rules;
        // Any parse failure is reported, but the test goes on with whatever rules were read.
        EXPECT_TRUE(ParseDataFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), rules));
        // Also checks that the bytes after the header hold a whole number of records, so a save
        // never leaves part of a record behind.
        EXPECT_EQ((bytes.size() - FileHeaderSize) % sizeof(TEventRec), 0u);
        return rules;
    }
    std::vector<uint32_t> FileIds() {
        std::vector<uint32_t> ids;
        for (const TEventRec& r : FileRules()) ids.push_back(r.FId);
        return ids;
    }
    std::vector<uint32_t> ListIds() {
        std::vector<uint32_t> ids;
        // The form's own list, read through the test access, to compare with the file's order.
        for (const TEventRec& r : TMainFormTestAccess::Events(*form)) ids.push_back(r.FId);
        return ids;
    }
    void Select(int row) {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
    int Selected() {
        // Searching from -1 returns the first selected row, or -1 when none is selected.
        return static_cast<int>(SendMessageW(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    bool Enabled(int id) { return IsWindowEnabled(form->Item(id)) != FALSE; }
    Msg Next(DWORD ms = 5000) {
        // Pre-filled so that a timeout still returns a defined value, which then fails the
        // comparison with any expected message.
        Msg m{0xFF, {}};
        mon->Next(m, ms);
        return m;
    }
    bool Quiet() {
        Msg m;
        // True when nothing arrives within 300 ms. It shows that an action sent no request.
        return !mon->Next(m, 300);
    }
    // Each saved change must be followed by this request to reload the events.
    const Msg reload{mcReload, {rkEvents}};

    std::string dir = DataFolderOf(g_suffix);
    std::string file = dir + "Events.ups";
    std::unique_ptr<FakeMonitor> mon;
    std::unique_ptr<TMainForm> form;
};

// ---------------------------------------------------------------- the list

TEST_F(EventsPage, ListsTheFileInItsOrderWithErrorsMarked) {
    std::string image = FileImage({StoredRule(5, ekACFail, akPowerOff), StoredRule(2, 21, akPowerOff),
                                   StoredRule(9, ekACFail, 8, false), StoredRule(3, ekExpression, akMessage, false),
                                   StoredRule(4, ekUnOver, akCommand)});
    // The bytes after the five whole records do not make up a record, and the expected list below
    // shows they are dropped.
    image += std::string(100, 'x');  // a record cut short
    Start(image);
    // The second column is "*" for an enabled rule and empty otherwise. A bad kind (id 2) or a bad
    // action (id 9) marks both columns with the error text, even though the other field is valid.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"5|*|Сбой питающей сети|Обычное выключение", "2|*|ОШИБКА|ОШИБКА",
                                                "9||ОШИБКА|ОШИБКА", "3||Справедливость выражения|Запись в протокол",
                                                "4|*|Возврас с перегрузки UPS|Выполнение команды UPS"}));
    // The list keeps the file's order and does not sort by identifier.
    EXPECT_EQ(ListIds(), (std::vector<uint32_t>{5, 2, 9, 3, 4}));
    // Nothing selected: only "Новое..." can be used.
    for (int id : {IDC_btnTest, IDC_btnUp, IDC_btnDown, IDC_btnEditEvent, IDC_btnDelEvent}) EXPECT_FALSE(Enabled(id));
    EXPECT_TRUE(Enabled(IDC_btnNewEvent));
}

TEST_F(EventsPage, AFileThatIsNotAnEventFileGivesAnEmptyList) {
    const std::vector<TEventRec> one{StoredRule(1, 0, 0)};
    for (const std::string& image :
         {FileImage(one, Header(43, 1, 2)), FileImage(one, Header(44, 0, 2)), FileImage(one, Header(43, 0, 1)),
          FileImage(one, Header(43, 0, 2, "Ravel")), Header(43, 0, 2).substr(0, 9), FileImage(TEventArray{})}) {
        Start(image);
        EXPECT_TRUE(Rows().empty());
        EXPECT_TRUE(TMainFormTestAccess::Events(*form).empty());
        // Called by hand so each image gets a fresh monitor, form and folder. The reset pointers
        // then make the framework's own TearDown call after the test a second pass over empty
        // state.
        TearDown();
    }
}

// ---------------------------------------------------------------- changes

TEST_F(EventsPage, DisabledArrowsShowTheirShapeAndNoSquare) {
    Start({});
    for (int id : {IDC_btnUp, IDC_btnDown}) {
        HWND b = form->Item(id);
        // With nothing selected, both arrows are disabled.
        ASSERT_FALSE(IsWindowEnabled(b));
        RECT r;
        GetClientRect(b, &r);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, r.right, r.bottom);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bmp);
        // Paints the button's client area into the memory bitmap, so the pixels can be read
        // without depending on what is on screen.
        SendMessageW(b, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
        // The 16 x 16 picture in the middle; the face just left of it.
        const int x0 = (r.right - 16) / 2, y0 = (r.bottom - 16) / 2;
        // The colour just left of the picture, at its middle height, is taken as the face colour.
        const COLORREF face = GetPixel(dc, x0 - 1, y0 + 8);
        // All four corners of the 16 x 16 picture must show the face colour. Any frame or filled
        // square behind the arrow would break this.
        EXPECT_EQ(GetPixel(dc, x0, y0), face);
        EXPECT_EQ(GetPixel(dc, x0 + 15, y0), face);
        EXPECT_EQ(GetPixel(dc, x0, y0 + 15), face);
        EXPECT_EQ(GetPixel(dc, x0 + 15, y0 + 15), face);
        int shape = 0;
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 16; ++x) shape += GetPixel(dc, x, y) != face;
        // Of the 256 pixels, more than 20 must differ from the face for the arrow to be drawn.
        // Fewer than 128, half the area, rules out a filled block.
        EXPECT_GT(shape, 20) << "the arrow, greyed";
        EXPECT_LT(shape, 128) << "no square";
        // The old object is selected back before the bitmap is deleted, because a bitmap still
        // selected into a DC cannot be deleted.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
}

TEST_F(EventsPage, MovesSwapTwoRecordsAndTheRowWalksOn) {
    Start(FileImage({StoredRule(1, ekACFail, akPowerOff), StoredRule(2, ekBattLow, akHibernate),
                     StoredRule(3, ekStart, akPopup, true, "hi")}));
    // The middle row can move both ways.
    Select(1);
    EXPECT_TRUE(Enabled(IDC_btnUp));
    EXPECT_TRUE(Enabled(IDC_btnDown));
    // Swaps rows 0 and 1, giving {2, 1, 3} in the file, and the selection follows the record up to
    // row 0.
    form->btnUpClick(nullptr);
    EXPECT_EQ(Next(), reload);
    EXPECT_EQ(FileIds(), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_EQ(Selected(), 0);
    EXPECT_FALSE(Enabled(IDC_btnUp));
    // The first row goes no higher, even when asked.
    form->btnUpClick(nullptr);
    // At the top, asking again writes nothing and asks for no reload.
    EXPECT_TRUE(Quiet());
    // Two moves down take record 1 from {2, 1, 3} to {1, 2, 3}, and record 2 from there to {1, 3,
    // 2}, with the selection ending on the last row.
    form->btnDownClick(nullptr);
    EXPECT_EQ(Next(), reload);
    form->btnDownClick(nullptr);
    EXPECT_EQ(Next(), reload);
    EXPECT_EQ(FileIds(), (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_EQ(ListIds(), (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_EQ(Rows().at(2), "2|*|Разряд батареи|Хибернейт");
    EXPECT_EQ(Selected(), 2);
    EXPECT_FALSE(Enabled(IDC_btnDown));
    form->btnDownClick(nullptr);
    EXPECT_TRUE(Quiet());
    // The records travel whole.
    EXPECT_EQ(FileRules().at(1).FParameter.Str(), "hi");
    EXPECT_EQ(FileRules().at(1).FReserved, 0x5A);
}

TEST_F(EventsPage, DeletingAsksFirstAndTakesTheLaterOfTwins) {
    Start(FileImage({StoredRule(7, ekACFail, akPowerOff), StoredRule(8, ekBattLow, akHibernate),
                     StoredRule(7, ekExit, akExec, true, "x")}));
    Select(0);
    std::wstring question;
    {
        // "#32770" is the window class of standard dialog boxes, message boxes included.
        OnWindow box(L"#32770", W("Внимание!"), [&](HWND b) {
            question = BoxText(b);
            PostMessageW(b, WM_COMMAND, IDNO, 0);
        });
        // The question runs modally on this thread. The block's end destroys the watcher only
        // after it has returned.
        form->btnDelEventClick(nullptr);
    }
    EXPECT_EQ(question, W("Вы действительно хотите удалить этот элемент?"));
    // Answering No leaves the file and the list as they were, and sends nothing.
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(Rows().size(), 3u);
    {
        OnWindow box(L"#32770", W("Внимание!"), [](HWND b) { PostMessageW(b, WM_COMMAND, IDYES, 0); });
        form->btnDelEventClick(nullptr);
    }
    EXPECT_EQ(Next(), reload);
    // Of the two records with the selected row's identifier the later one
    // went, and the list shows the records that are left.
    EXPECT_EQ(ListIds(), (std::vector<uint32_t>{7, 8}));
    // The first record kept its kind, so the later twin, not the selected row's record, was
    // removed.
    EXPECT_EQ(FileRules().at(0).FKind, ekACFail);
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"7|*|Сбой питающей сети|Обычное выключение", "8|*|Разряд батареи|Хибернейт"}));
    // After a deletion nothing is selected, so the buttons that need a row are disabled again.
    EXPECT_EQ(Selected(), -1);
    EXPECT_FALSE(Enabled(IDC_btnDelEvent));
    EXPECT_FALSE(Enabled(IDC_btnEditEvent));
}

TEST_F(EventsPage, DeletingTheOnlyRuleLeavesTheHeader) {
    Start(FileImage({StoredRule(1, ekACFail, akPowerOff)}));
    Select(0);
    {
        OnWindow box(L"#32770", W("Внимание!"), [](HWND b) { PostMessageW(b, WM_COMMAND, IDYES, 0); });
        form->btnDelEventClick(nullptr);
    }
    EXPECT_EQ(Next(), reload);
    // Removing the last rule still writes the file: it then holds the header and nothing else.
    EXPECT_EQ(ReadBytes(file), Header(43, 0, 2));
}

TEST_F(EventsPage, TheEditorAddsAndChangesRulesModally) {
    // Identifiers 3, 7 and 5: the new rule gets 8, one past the largest, not one past the count
    // (4) or past the last record (6).
    Start(FileImage({StoredRule(3, ekACFail, akPowerOff), StoredRule(7, ekBattLow, akPowerOff),
                     StoredRule(5, ekFail, akPowerOff)}));
    // A new rule: a log message on start.
    bool mainDisabled = false;
    {
        OnWindow editor(L"TEventForm", {}, [&](HWND dlg) {
            // Checked while the editor is open: the main window is disabled for as long as the
            // modal editor runs.
            mainDisabled = !IsWindowEnabled(form->Handle());
            // The kind and action values are used directly as combo indexes, so these checks rely
            // on the entries being in enum order.
            Choose(dlg, IDC_cbEventType, ekStart);
            Choose(dlg, IDC_cbActionType, akMessage);
            // The spaces on both sides are trimmed away on OK, as the stored "hello" shows.
            SetWindowTextW(GetDlgItem(dlg, IDC_edMessage), L"  hello  ");
            Click(dlg, IDC_EventbtnOk);
        });
        form->btnNewEventClick(nullptr);
        // Checks that the editor window appeared and was driven, not just that the call returned.
        EXPECT_TRUE(editor.Found());
    }
    EXPECT_TRUE(mainDisabled);
    EXPECT_TRUE(IsWindowEnabled(form->Handle()));
    EXPECT_EQ(Next(), reload);
    ASSERT_EQ(FileRules().size(), 4u);
    const TEventRec added = FileRules().back();
    EXPECT_EQ(added.FId, 8u);
    EXPECT_EQ(added.FKind, ekStart);
    EXPECT_EQ(added.FAction, akMessage);
    EXPECT_EQ(added.FParameter.Str(), "hello");
    EXPECT_EQ(added.FEnabled, 1);
    EXPECT_EQ(Rows().back(), "8|*|Запуск программы|Запись в протокол");
    // A newly added rule is not selected.
    EXPECT_EQ(Selected(), -1);

    // Changing the second rule: made inactive; the row keeps its place.
    Select(1);
    {
        OnWindow editor(L"TEventForm", {}, [&](HWND dlg) {
            SendMessageW(GetDlgItem(dlg, IDC_cbEnabled), BM_SETCHECK, BST_UNCHECKED, 0);
            Click(dlg, IDC_EventbtnOk);
        });
        form->btnEditEventClick(nullptr);
    }
    EXPECT_EQ(Next(), reload);
    // The edited record is rewritten in place with the reserved mark kept, and its row stays
    // selected.
    EXPECT_EQ(FileRules().at(1).FEnabled, 0);
    EXPECT_EQ(FileRules().at(1).FReserved, 0x5A);
    EXPECT_EQ(Rows().at(1), "7||Разряд батареи|Обычное выключение");
    EXPECT_EQ(Selected(), 1);

    // Cancel, Esc and the close box change nothing.
    for (int how : {0, 1, 2}) {
        {
            OnWindow editor(L"TEventForm", {}, [&](HWND dlg) {
                Choose(dlg, IDC_cbEventType, ekOnline);
                if (how == 0) Click(dlg, IDC_EventbtnCancel);
                if (how == 1) PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
                if (how == 2) PostMessageW(dlg, WM_CLOSE, 0, 0);
            });
            form->btnEditEventClick(nullptr);
        }
        EXPECT_TRUE(Quiet()) << how;
        // The file still holds the kind the rule had before the editor opened.
        EXPECT_EQ(FileRules().at(1).FKind, ekBattLow);
        EXPECT_TRUE(IsWindowEnabled(form->Handle()));
    }
}

TEST_F(EventsPage, EditingATwinChangesTheLaterOneWhicheverRowIsSelected) {
    Start(FileImage({StoredRule(7, ekACFail, akPowerOff), StoredRule(8, ekBattLow, akHibernate),
                     StoredRule(7, ekExit, akPowerOff)}));
    // Row 0 shows the first of the two records with identifier 7.
    Select(0);
    {
        OnWindow editor(L"TEventForm", {}, [&](HWND dlg) {
            SendMessageW(GetDlgItem(dlg, IDC_cbEnabled), BM_SETCHECK, BST_UNCHECKED, 0);
            Click(dlg, IDC_EventbtnOk);
        });
        form->btnEditEventClick(nullptr);
    }
    EXPECT_EQ(Next(), reload);
    EXPECT_EQ(FileRules().at(0).FEnabled, 1);
    // Only the later twin was changed, although the earlier one's row was selected.
    EXPECT_EQ(FileRules().at(2).FEnabled, 0);
    EXPECT_EQ(Rows().at(0), "7|*|Сбой питающей сети|Обычное выключение");
    EXPECT_EQ(Rows().at(2), "7||Завершение программы|Обычное выключение");
}

TEST_F(EventsPage, TestGoesOutOnlyOnlineWithTheRowsIdentifier) {
    // A rule with a kind of no entry can still be tested.
    Start(FileImage({StoredRule(1, ekACFail, akPowerOff), StoredRule(0x01020304, 25, akPopup)}));
    Select(1);
    // Disabled until the connection state is online.
    EXPECT_FALSE(Enabled(IDC_btnTest));
    form->SetCommState(csOnline, true);
    EXPECT_TRUE(Enabled(IDC_btnTest));
    form->btnTestClick(nullptr);
    // The identifier 0x01020304 goes out as the bytes 4, 3, 2, 1, least significant first.
    EXPECT_EQ(Next(), (Msg{mcTestEvent, {4, 3, 2, 1}}));
    // Any other state disables the button again.
    form->SetCommState(csDeviceFail, true);
    EXPECT_FALSE(Enabled(IDC_btnTest));
}

TEST_F(EventsPage, AFailedSaveKeepsTheChangeAndStillReloads) {
    Start(FileImage({StoredRule(1, ekACFail, akPowerOff), StoredRule(2, ekBattLow, akPowerOff)}));
    // A folder where the file should be: it cannot be created.
    DeleteFileA(file.c_str());
    // With a directory at the file's path, the save cannot create the file.
    ASSERT_TRUE(CreateDirectoryA(file.c_str(), nullptr));
    Select(1);
    std::wstring error;
    {
        OnWindow box(L"#32770", W("Ошибка"), [&](HWND b) {
            error = BoxText(b);
            PressOk(b);
        });
        // The error box runs modally inside the move.
        form->btnUpClick(nullptr);
    }
    EXPECT_EQ(error, W("Не удалось записать файл \"" + file + "\", доступ запрещен!"));
    // The form's list keeps the swap even though the file could not be written.
    EXPECT_EQ(ListIds(), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(Next(), reload);
    // Removed so that the folder can be cleared on teardown.
    RemoveDirectoryA(file.c_str());
}

// ---------------------------------------------------------------- the editor

class Editor : public EventsPage {
protected:
    // Every editor test starts with a page opened on no file.
    void SetUp() override { Start({}); }
    // OK: the text of the box that refused, empty when it was accepted.
    std::wstring Ok(TEventForm& f) {
        std::wstring text;
        // Reset first, so an earlier acceptance on the same form cannot hide a refusal now.
        f.SetModalResult(mrNone);
        {
            OnWindow box(L"#32770", W("Внимание!"), [&](HWND b) {
                text = BoxText(b);
                PressOk(b);
            });
            // A refusal shows its box modally inside this call; the watcher records the text and
            // presses OK. If no box opens, text stays empty.
            f.btnOkClick(nullptr);
        }
        // The result is mrOk exactly when no box appeared.
        EXPECT_EQ(f.ModalResult(), text.empty() ? mrOk : mrNone);
        return text;
    }
    bool Accepted(TEventForm& f) { return Ok(f).empty(); }
    void SetExpression(TEventForm& f, int param, int op, const std::string& value) {
        // The kind is set and its change handler called by hand, since CB_SETCURSEL sends no
        // notification and the expression page would not be shown otherwise.
        f.SendItem(IDC_cbEventType, CB_SETCURSEL, ekExpression);
        f.cbEventTypeChange(nullptr);
        // The parameter and operator are set by index alone. Judging by the stored texts, 0 is
        // INPUT, 3 OUTFREQ, 4 LOAD, 5 CHARGE and 6 ACFTIME.
        f.SendItem(IDC_cbParam, CB_SETCURSEL, static_cast<WPARAM>(param));
        f.SendItem(IDC_cbExpr, CB_SETCURSEL, static_cast<WPARAM>(op));
        f.SetItemText(IDC_edValue, value);
    }
    TCommandRec Command(uint32_t id, const std::string& text) {
        // Only the identifier and description are filled; the rest stays zeroed.
        TCommandRec c{};
        c.FId = id;
        c.FDescription = text;
        return c;
    }
    // What an editor is opened over: the commands it offers, the rules its
    // new identifier comes after.
    TCommandArray commands;
    TEventArray events;
};

TEST_F(Editor, ANewRuleGetsTheNextIdentifierAndTheDefaultsPass) {
    {
        TEventForm f(form->Handle(), commands, events);
        // With no rules, the first identifier is 1.
        EXPECT_EQ(f.FEvent.FId, 1u);
        EXPECT_TRUE(Accepted(f));
        EXPECT_EQ(f.FEvent.FKind, ekACFail);
        EXPECT_EQ(f.FEvent.FAction, akPowerOff);
        EXPECT_EQ(f.FEvent.FEnabled, 1);
        // The defaults pass OK with an empty parameter and an empty expression.
        EXPECT_EQ(f.FEvent.FParameter.Length() + f.FEvent.FExpression.Length(), 0u);
    }
    events = {StoredRule(3, 0, 0), StoredRule(7, 0, 0), StoredRule(5, 0, 0)};
    TEventForm f(form->Handle(), commands, events);
    // From 3, 7 and 5, the next identifier is 8, one past the largest.
    EXPECT_EQ(f.FEvent.FId, 8u);
    EXPECT_EQ(f.EventTypePage(), 0);
    EXPECT_EQ(f.ActionTypePage(), 0);
    // No identifier left: no editor, rather than a rule with identifier 0.
    events.push_back(StoredRule(0xFFFFFFFF, 0, 0));
    // Past 0xFFFFFFFF the next identifier would wrap to 0. The constructor throws instead of
    // opening.
    EXPECT_THROW(TEventForm(form->Handle(), commands, events), EIntOverflow);
}

TEST_F(Editor, ExpressionsAreStoredWithTheDotAndBadValuesRefused) {
    const struct {
        int param, op;
        std::string value, stored;  // empty: refused
    } cases[] = {
        {0, eoEqual, "0", "%INPUT = 0"},
        {4, eoGreaterEqual, "$LOAD", "%LOAD >= $LOAD"},
        {5, eoLess, "  12.75 ", "%CHARGE < 12.75"},
        {0, eoEqual, "-1", ""},
        {0, eoEqual, "   ", ""},
        {0, eoEqual, "abc", ""},
        {6, eoGreater, "0:05:00", "%ACFTIME > 0.00347222222222222"},
        {6, eoGreater, "25:00:00", ""},
        // Stored only as a text the monitor reads back as the same number.
        {4, eoGreater, "1.79769313486231e308", "%LOAD > 1.79769313486231E308"},
        {4, eoGreater, "1.7976931348623157e308", ""},
        {4, eoGreater, "1e309", ""},
    };
    for (const auto& c : cases) {
        TEventForm f(form->Handle(), commands, events);
        SetExpression(f, c.param, c.op, c.value);
        // The page index equals the kind value.
        EXPECT_EQ(f.EventTypePage(), ekExpression);
        const std::wstring box = Ok(f);
        if (c.stored.empty()) {
            EXPECT_EQ(box, W("Неправильно заполнено одно из обязятельных полей.")) << c.value;
        } else {
            EXPECT_TRUE(box.empty()) << c.value;
            EXPECT_EQ(f.FEvent.FExpression.Str(), c.stored);
        }
    }
    // Another kind keeps no expression, whatever its page holds.
    TEventForm f(form->Handle(), commands, events);
    SetExpression(f, 0, eoEqual, "abc");
    // The kind changes without the change handler, so the expression page still holds "abc".
    f.SendItem(IDC_cbEventType, CB_SETCURSEL, ekStart);
    EXPECT_TRUE(Accepted(f));
    // For a kind other than an expression, nothing is kept from the expression page.
    EXPECT_EQ(f.FEvent.FExpression.Length(), 0u);
}

TEST_F(Editor, ACommaLocaleTypesWithTheCommaAndStoresTheDot) {
    const LCID was = GetThreadLocale();
    // A Russian locale, where the decimal separator is a comma.
    SetThreadLocale(MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA), SORT_DEFAULT));
    {
        TEventForm f(form->Handle(), commands, events);
        SetExpression(f, 0, eoGreater, "25,5");
        EXPECT_TRUE(Accepted(f));
        // The comma typed under this locale is stored as a dot.
        EXPECT_EQ(f.FEvent.FExpression.Str(), "%INPUT > 25.5");
        SetExpression(f, 0, eoGreater, "220.5");
        // Under this locale a dot is not accepted as the decimal separator.
        EXPECT_FALSE(Accepted(f));
        // A stored value shows with one decimal in the user's format and goes back with the dot.
        TEventForm g(form->Handle(), commands, events);
        g.LoadEvent(StoredRule(4, ekExpression, akPowerOff, true, "", "%INPUT < 220.55"));
        // 220.55 is shown with one decimal, 220,6, in the user's format.
        EXPECT_EQ(g.ItemText(IDC_edValue), "220,6");
        EXPECT_TRUE(Accepted(g));
        // What is saved is the shown, rounded value, written with a dot, and the loaded identifier
        // is kept.
        EXPECT_EQ(g.FEvent.FExpression.Str(), "%INPUT < 220.6");
        EXPECT_EQ(g.FEvent.FId, 4u);
    }
    // Restores the thread's locale for the tests that follow.
    SetThreadLocale(was);
}

TEST_F(Editor, AStoredValueRoundsHalfAwayFromZeroAndStaysAcrossOpenings) {
    const struct {
        const char *stored, *shown, *accepted;
    } cases[] = {
        {"0.15", "0.2", "0.2"}, {"0.25", "0.3", "0.3"}, {"2.45", "2.5", "2.5"},
        {"0.05", "0.1", "0.1"}, {"0.04", "0.0", "0"},   {"1E20", "1E20", "1E20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TEventForm f(form->Handle(), commands, events);
        f.LoadEvent(StoredRule(1, ekExpression, akPowerOff, true, "", std::string("%LOAD > ") + c.stored));
        EXPECT_EQ(f.ItemText(IDC_edValue), c.shown);
        ASSERT_TRUE(Accepted(f));
        EXPECT_EQ(f.FEvent.FExpression.Str(), std::string("%LOAD > ") + c.accepted);
        // Reopening the saved rule must show the same text and save the same expression, so values
        // do not drift across openings.
        TEventForm g(form->Handle(), commands, events);
        g.LoadEvent(f.FEvent);
        EXPECT_EQ(g.ItemText(IDC_edValue), c.shown);
        ASSERT_TRUE(Accepted(g));
        EXPECT_EQ(g.FEvent.FExpression.Str(), f.FEvent.FExpression.Str());
    }
}

TEST_F(Editor, StoredExpressionsLoadBack) {
    const struct {
        std::string expr;
        int param, op;
        std::string shown;
        bool accepted;
    } cases[] = {
        {"%CHARGE <> $CHARGE", 5, eoNotEqual, "$CHARGE", true},
        {"  %OUTFREQ   <=   49.96  trailing", 3, eoLessEqual, "50.0", true},
        {"%LOAD => 10", 4, -1, "10.0", false},  // an operator of no entry
        {"%ACFTIME > 0.00347222222222222", 6, eoGreater, TimeToStr(5.0 / 1440), true},
    };
    for (const auto& c : cases) {
        TEventForm f(form->Handle(), commands, events);
        f.LoadEvent(StoredRule(9, ekExpression, akPowerOff, false, "", c.expr));
        EXPECT_EQ(f.SendItem(IDC_cbParam, CB_GETCURSEL), c.param) << c.expr;
        EXPECT_EQ(f.SendItem(IDC_cbExpr, CB_GETCURSEL), c.op) << c.expr;
        EXPECT_EQ(f.ItemText(IDC_edValue), c.shown) << c.expr;
        // A disabled rule loads with the box unchecked.
        EXPECT_FALSE(f.ItemChecked(IDC_cbEnabled));
        EXPECT_EQ(Accepted(f), c.accepted) << c.expr;
    }
    TEventForm f(form->Handle(), commands, events);
    f.LoadEvent(StoredRule(9, ekExpression, akPowerOff, false, "", "%ACFTIME > 0.00347222222222222"));
    EXPECT_TRUE(Accepted(f));
    // Accepting a loaded time value unchanged gives back the exact stored text.
    EXPECT_EQ(f.FEvent.FExpression.Str(), "%ACFTIME > 0.00347222222222222");
}

TEST_F(Editor, ActionParametersAreRequiredAndTrimmed) {
    {
        // No stored commands: nothing to choose, OK refused.
        TEventForm f(form->Handle(), commands, events);
        f.SendItem(IDC_cbActionType, CB_SETCURSEL, akCommand);
        // The change handler is called by hand so the command page is shown.
        f.cbActionTypeChange(nullptr);
        EXPECT_EQ(f.ActionTypePage(), akCommand);
        EXPECT_FALSE(Accepted(f));
    }
    // The second identifier is above the largest signed 32-bit value.
    commands = {Command(10, "Тест батареи"), Command(4000000000u, "Выключить")};
    {
        TEventForm f(form->Handle(), commands, events);
        f.LoadEvent(StoredRule(2, ekACFail, akCommand, true, "4000000000"));
        // The stored text "4000000000" selects the second command.
        EXPECT_EQ(f.SendItem(IDC_EventcbCommand, CB_GETCURSEL), 1);
        EXPECT_TRUE(Accepted(f));
        EXPECT_EQ(f.FEvent.FParameter.Str(), "4000000000");
        // A command that is gone: the first stored one is chosen.
        TEventForm g(form->Handle(), commands, events);
        g.LoadEvent(StoredRule(2, ekACFail, akCommand, true, "77"));
        EXPECT_TRUE(Accepted(g));
        // An unknown command 77 falls back to the first command, stored as its identifier's
        // decimal text.
        EXPECT_EQ(g.FEvent.FParameter.Str(), "10");
    }
    for (int action : {akPopup, akExec, akMessage}) {
        TEventForm f(form->Handle(), commands, events);
        f.LoadEvent(StoredRule(2, ekACFail, static_cast<uint8_t>(action), true, " \t "));
        // For these actions, a parameter of only spaces and tabs is refused; otherwise it is
        // trimmed.
        EXPECT_FALSE(Accepted(f)) << action;
        f.LoadEvent(StoredRule(2, ekACFail, static_cast<uint8_t>(action), true, "  run me  "));
        EXPECT_TRUE(Accepted(f)) << action;
        EXPECT_EQ(f.FEvent.FParameter.Str(), "run me");
    }
    // A kind or action of no entry: nothing chosen, no page, never accepted.
    TEventForm f(form->Handle(), commands, events);
    f.LoadEvent(StoredRule(2, 30, akPowerOff));
    // Kind 30 has no entry, so no kind page is shown.
    EXPECT_EQ(f.EventTypePage(), -1);
    EXPECT_FALSE(Accepted(f));
}

TEST_F(Editor, AValueNameGoesInAtTheCaretPastTheTypingLimit) {
    TEventForm f(form->Handle(), commands, events);
    f.LoadEvent(StoredRule(2, ekACFail, akMessage, true, std::string(100, 'm')));
    HWND edit = f.Item(IDC_edMessage);
    // The caret is placed after the 100th character.
    SendMessageW(edit, EM_SETSEL, 100, 100);
    // Index 6 inserts "$ACFTIME", the same order as the parameter list, even though the text is
    // already at the length the test's name calls the typing limit.
    f.miACInpVoltageClick(edit, 6);
    EXPECT_EQ(f.ItemText(IDC_edMessage), std::string(100, 'm') + "$ACFTIME");
    EXPECT_TRUE(Accepted(f));
    // The saved parameter holds only the first 100 characters, without the inserted name.
    EXPECT_EQ(f.FEvent.FParameter.Str(), std::string(100, 'm'));
    // Before a selection, which stays; the caret after the name.
    f.SetItemText(IDC_edMessage, "U=  V");
    // The selection covers the single space at position 2.
    SendMessageW(edit, EM_SETSEL, 2, 3);
    f.miACInpVoltageClick(edit, 0);
    // The name goes in before the selection, and the selected space stays: "U=" + "$INPUT" + "
    // V".
    EXPECT_EQ(f.ItemText(IDC_edMessage), "U=$INPUT  V");
    DWORD from = 0, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    // The caret collapses right after the name, at 2 + 6 = 8.
    EXPECT_EQ(from, 8u);
    EXPECT_EQ(to, 8u);
}

// Pictures of the page and of the editor for a person to look at: run with
// PEVENTS_SNAPSHOT_DIR set and --gtest_also_run_disabled_tests.
bool Snapshot(HWND wnd, const std::string& path) {
    // The window and its children are repainted at once, so the picture is not stale.
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return WindowSnapshot(wnd, path);
}

TEST_F(EventsPage, DISABLED_Snapshots) {
    char dir[MAX_PATH + 1] = {};
    // Without the variable, dir stays empty.
    GetEnvironmentVariableA("PEVENTS_SNAPSHOT_DIR", dir, MAX_PATH);
    Start(FileImage({StoredRule(1, ekACFail, akPopup, true, "Сеть пропала"), StoredRule(2, ekBattLow, akPowerOff),
                     StoredRule(3, ekExpression, akMessage, false, "$LOAD", "%LOAD >= 80"),
                     StoredRule(4, 25, akPowerOff), StoredRule(5, ekOnline, akExec)}));
    Select(1);
    // Gives the form 300 ms to finish painting the selected row.
    PumpFor(300);
    Snapshot(form->Handle(), std::string(dir) + "\\events.bmp");
    OnWindow editor(L"TEventForm", {}, [&](HWND dlg) {
        // The worker waits for the editor to finish painting before taking its picture, then
        // cancels so the modal call returns.
        Sleep(500);
        Snapshot(dlg, std::string(dir) + "\\editor.bmp");
        Click(dlg, IDC_EventbtnCancel);
    });
    Select(2);
    // Opens the editor on the disabled expression rule in row 2.
    form->btnEditEventClick(nullptr);
}

}  // namespace

// Runs itself again with a "/Suffix" of its own, then the tests there.
int main(int argc, char** argv) {
    // Without a "/Suffix" the process starts itself again with its own and returns that run's
    // result. Only the run with a suffix starts the tests.
    if (g_suffix = GetSwitchValue("/Suffix", ""); g_suffix.empty()) return RunAgainWithOwnSuffix("pevents");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The log page and the terminal page of the panel's main window, in this
// process, against a monitor of our own: the log file read at start and on a
// filter change, records arriving from the monitor, clearing, lines typed on
// the terminal going out and the replies written back, and the terminal file.
//
// The main window takes its "/Suffix" from the command line, so the program
// starts itself again with a suffix of its own.
#include <gtest/gtest.h>

#include <richedit.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "base/DateText.h"
#include "base/Handles.h"
#include "tests/common/PanelTestUtil.h"
#include "base/Text.h"
#include "tests/common/PanelProbe.h"
#include "panel/UPS_Main.h"
#include "shared/UPS_Proc.h"

namespace {

std::string Suffix() { return GetSwitchValue("/Suffix", ""); }
std::string Folder() { return DataFolderOf(Suffix()); }

// A record of the log as the fixtures have it: by default at a fixed time, from the UPS.
TLogRec Rec(TLogKind kind, const std::string& text, double time = 46000.5, const std::string& source = "UPS") {
    return LogRec(kind, text, time, source);
}

Bytes Payload(const TLogRec& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return Bytes(p, p + sizeof r);
}

// Runs the thread's messages (the pipe tick among them) until done holds.
bool Pump(const std::function<bool()>& done, DWORD ms = 10000) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (done()) return true;
        if (GetTickCount() - start > ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Answers the next message box of this process titled `title` with `button`
// (or closes the next window of class `cls` so titled, with button 0), from a
// thread of its own while the box runs modally on the main thread.
class BoxAnswer {
public:
    BoxAnswer(const std::string& title, int button, const wchar_t* cls = L"#32770")
        : thread_([this, t = W(title), button, cls] {
              HWND box = nullptr;
              WaitUntil(
                  [&] {
                      box = FindBox(t, cls);
                      return box != nullptr;
                  },
                  10000);
              if (!box) return;
              found_ = true;
              text_ = BoxText(box);
              if (button)
                  PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
              else
                  PostMessageW(box, WM_CLOSE, 0, 0);
          }) {}
    ~BoxAnswer() { Join(); }
    // The box's message; empty when none came.
    std::wstring Text() {
        Join();
        return text_;
    }
    bool Found() {
        Join();
        return found_;
    }

private:
    static HWND FindBox(const std::wstring& title, const wchar_t* cls) {
        HWND found = nullptr;
        for (HWND h : TopWindowsOf(GetCurrentProcessId(), cls, true)) {
            wchar_t caption[64] = {};
            InternalGetWindowText(h, caption, 64);
            if (title == caption) found = h;
        }
        return found;
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    std::wstring text_;
    bool found_ = false;
    std::thread thread_;
};

class LogTermTest : public testing::Test {
protected:
    static void SetUpTestSuite() { Application.Initialize(); }

    void SetUp() override {
        mon = std::make_unique<FakeMonitor>(Suffix());
        for (const char* f : {"Pulvik.ups", "Term.ups", "Pulvik.ini"}) DeleteFileA((Folder() + f).c_str());
    }
    void TearDown() override {
        form.reset();
        mon.reset();
    }
    // The main window as the program makes it, linked with the monitor.
    void Start() {
        TrustMonitorProgram(mon->Program());
        form = std::make_unique<TMainForm>();
        ASSERT_TRUE(mon->WaitConnected());
        ASSERT_TRUE(form->Visible());
    }
    // Closed as the user closes it, then made anew with a new monitor.
    void Restart() {
        form->Close();
        form.reset();
        mon.reset();
        mon = std::make_unique<FakeMonitor>(Suffix());
        Start();
    }

    HWND Item(int id) const { return form->Item(id); }
    void Command(int id, UINT code) {
        HWND c = Item(id);
        SendMessageW(GetParent(c), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(c));
    }
    void SetFilter(int index) {
        form->SendItem(IDC_cbFilter, CB_SETCURSEL, static_cast<WPARAM>(index));
        Command(IDC_cbFilter, CBN_SELCHANGE);
    }
    std::string Cell(int row, int column) const {
        wchar_t buf[256] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buf;
        item.cchTextMax = 256;
        SendMessageW(Item(IDC_lvLog), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return WideToCp1251(buf);
    }
    // The rows from the top: "<image> <text>", a separator row as "-".
    std::vector<std::string> Rows() const {
        HWND list = Item(IDC_lvLog);
        std::vector<std::string> rows;
        const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            LVITEMW item{};
            item.mask = LVIF_IMAGE;
            item.iItem = i;
            SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            if (item.iImage == 0)
                rows.push_back(Cell(i, 1) + Cell(i, 2) + Cell(i, 3) == "" ? "-" : "- with texts");
            else
                rows.push_back(std::to_string(item.iImage) + " " + Cell(i, 3));
        }
        return rows;
    }
    int Selected() const {
        return static_cast<int>(SendMessageW(Item(IDC_lvLog), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    void Select(int row) {
        LVITEMW item{};
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(Item(IDC_lvLog), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
    // Sends from a thread of its own, so that the panel, on this one, drains
    // the pipe meanwhile; true once all went out and done holds.  The thread
    // lives until then: a write still pending when its thread ends is lost.
    bool Feed(const std::vector<TLogRec>& recs, const std::function<bool()>& done) {
        std::atomic<bool> finished{false}, sent{true}, stop{false};
        std::thread feeder([&] {
            for (const auto& r : recs) sent = sent && mon->Send(mcLogRecord, Payload(r));
            finished = true;
            while (!stop) Sleep(5);
        });
        const bool ok = Pump([&] { return finished && done(); });
        stop = true;
        feeder.join();
        return ok && sent;
    }
    // Nothing more from the panel for a moment.
    bool Quiet() {
        Msg m;
        return !mon->Next(m, 300);
    }
    std::vector<Msg> Received(std::size_t n) {
        std::vector<Msg> got;
        Msg m;
        while (got.size() < n && mon->Next(m, 5000)) got.push_back(m);
        return got;
    }

    // ---------------------------------------------------------------- terminal
    HWND Terminal() const { return Item(IDC_reTerminal); }
    // The text with each line break as a single "\r".
    std::string TermText() const {
        std::wstring s = WindowTextW(Terminal());
        for (std::size_t p; (p = s.find(L"\r\n")) != std::wstring::npos;) s.erase(p + 1, 1);
        return WideToCp1251(s);
    }
    void SetTermText(const std::string& text, LONG caret = -1) {
        SetWindowTextW(Terminal(), Cp1251ToWide(text).c_str());
        CHARRANGE r{caret, caret};
        if (caret < 0) r.cpMin = r.cpMax = static_cast<LONG>(Cp1251ToWide(text).size());
        SendMessageW(Terminal(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    }
    void Type(const std::wstring& keys) {
        for (wchar_t k : keys) SendMessageW(Terminal(), WM_CHAR, k, 0);
    }
    // The colour of the characters [from, from + count); -1 when they differ.
    long ColorAt(LONG from, LONG count) const {
        CHARRANGE r{from, from + count};
        SendMessageW(Terminal(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
        CHARFORMAT2W cf{};
        cf.cbSize = sizeof cf;
        cf.dwMask = CFM_COLOR;
        SendMessageW(Terminal(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        return (cf.dwMask & CFM_COLOR) ? static_cast<long>(cf.crTextColor) : -1;
    }
    // A reply from the monitor, once the panel has written it.
    void Reply(uint8_t code, const Bytes& payload = {}) {
        const std::string before = TermText();
        ASSERT_TRUE(mon->Send(code, payload));
        ASSERT_TRUE(Pump([&] { return !form->IsWaiting() && TermText() != before; }));
    }
    void Online() {
        ASSERT_TRUE(mon->Send(mcCommState, {csOnline}));
        ASSERT_TRUE(Pump([&] { return IsWindowEnabled(Terminal()) != FALSE; }));
    }

    std::unique_ptr<FakeMonitor> mon;
    std::unique_ptr<TMainForm> form;
};

// ---------------------------------------------------------------- log

TEST_F(LogTermTest, TheLogFileIsListedNewestFirstWithSeparatorsBetweenRuns) {
    const TLogRec info = Rec(lkInfo, "i"), warn = Rec(lkWarning, "w"), err = Rec(lkError, "e"), user = Rec(lkUser, "u"),
                  sep = Rec(lkSeparator, "");
    WriteBytes(Folder() + "Pulvik.ups", FileImage({info, warn, sep, err}));
    Start();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"3 e", "-", "2 w", "1 i"})) << "read at start";

    const std::string whole = FileImage({info});
    const struct {
        const char* name;
        std::string file;  // empty: no file
        int filter;
        std::vector<std::string> rows;
    } cases[] = {
        {"separators first and twice", FileImage({sep, info, sep, sep, warn, user}), 0, {"4 u", "2 w", "-", "1 i"}},
        {"a separator that came while the filtered list was empty", FileImage({info, sep, err, info}), 3, {"3 e"}},
        {"separator between two shown runs", FileImage({err, sep, info, sep, err, sep}), 3, {"-", "3 e", "-", "3 e"}},
        {"user records", FileImage({info, user, warn}), 4, {"4 u"}},
        {"no file", "", 0, {}},
        {"header only", Header(43, fkLog), 0, {}},
        {"a partial last record", whole + BytesOf(warn).substr(0, 100), 0, {"1 i"}},
        {"short header", whole.substr(0, 9), 0, {}},
        {"other kind of file", FileImage({info}, Header(43, fkStat)), 0, {}},
        {"other signature", FileImage({info}, Header(43, fkLog, 2, "Ravex")), 0, {}},
        {"newer version", FileImage({info}, Header(44, fkLog)), 0, {}},
        {"older version", FileImage({info}, Header(42, fkLog)), 0, {"1 i"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA((Folder() + "Pulvik.ups").c_str());
        if (!c.file.empty()) WriteBytes(Folder() + "Pulvik.ups", c.file);
        SetFilter(c.filter);
        EXPECT_EQ(Rows(), c.rows);
    }
}

// Each kind has its picture, in TLogKind order, on a transparent ground.
TEST_F(LogTermTest, EachKindOfRecordHasItsPicture) {
    Start();
    const auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(Item(IDC_lvLog), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(ImageList_GetImageCount(images), 5);
    const struct {
        TLogKind kind;
        int x, y;
        COLORREF colour;
    } cases[] = {
        {lkSeparator, 8, 8, RGB(255, 255, 255)}, {lkInfo, 8, 1, RGB(0, 70, 200)}, {lkInfo, 0, 0, RGB(255, 255, 255)},
        {lkWarning, 7, 1, RGB(150, 100, 0)},     {lkError, 5, 1, RGB(210, 0, 0)}, {lkUser, 1, 2, RGB(0, 140, 60)},
    };
    const TWindowDC screen = ClientDC(nullptr);
    const TMemoryDC dc(CreateCompatibleDC(screen.Get()));
    const TBitmapHandle bitmap(CreateCompatibleBitmap(screen.Get(), 16, 16));
    const TSelection selected(dc.Get(), bitmap.Get());
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const RECT all{0, 0, 16, 16};
        FillRect(dc.Get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ASSERT_TRUE(ImageList_Draw(images, c.kind, dc.Get(), 0, 0, ILD_TRANSPARENT));
        EXPECT_EQ(GetPixel(dc.Get(), c.x, c.y), c.colour);
    }
}

TEST_F(LogTermTest, ARowShowsSourceDateAndTimeAndText) {
    const double midnight = 46000.0, evening = 46000.0 + (20 * 3600 + 5 * 60 + 7) / 86400.0;
    WriteBytes(Folder() + "Pulvik.ups",
               FileImage({Rec(lkInfo, "ночь", midnight, "Монитор"), Rec(lkUser, std::string(150, 'x'), evening, "UPS"),
                          Rec(lkError, "damaged time", std::numeric_limits<double>::quiet_NaN()),
                          Rec(lkError, "far time", 1e300)}));
    Start();
    ASSERT_EQ(Rows().size(), 4u);
    EXPECT_EQ(Cell(3, 1), "Монитор");
    EXPECT_EQ(Cell(3, 2), DateToStr(midnight)) << "midnight shows only the date";
    EXPECT_EQ(Cell(3, 3), "ночь");
    EXPECT_EQ(Cell(2, 2), DateToStr(evening) + " " + TimeToStr(evening));
    EXPECT_EQ(Cell(2, 3), std::string(150, 'x'));
    // A record whose time is no date is still listed, with the rest of the log.
    EXPECT_EQ(Cell(1, 2), "");
    EXPECT_EQ(Cell(1, 3), "damaged time");
    EXPECT_EQ(Cell(0, 2), "");
}

TEST_F(LogTermTest, TheLogIsReadWhileTheMonitorHoldsItOpenForWriting) {
    const std::string path = Folder() + "Pulvik.ups";
    WriteBytes(path, FileImage({Rec(lkInfo, "i")}));
    // As the monitor keeps it: read and write, others may only read.
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Start();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 i"}));
    CloseHandle(held);
}

TEST_F(LogTermTest, RecordsFromTheMonitorGoOnTopThroughTheFilter) {
    const TLogRec info = Rec(lkInfo, "i"), err = Rec(lkError, "e"), warn = Rec(lkWarning, "w"),
                  sep = Rec(lkSeparator, "");
    Start();
    ASSERT_TRUE(Feed({sep, info, err}, [&] { return Rows().size() == 2; }));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"3 e", "1 i"})) << "no separator on an empty list";
    // The selected record stays selected as rows come on top of it.
    Select(1);
    ASSERT_TRUE(Feed({sep, sep, warn}, [&] { return Rows().size() == 4; }));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2 w", "-", "3 e", "1 i"}));
    EXPECT_EQ(Selected(), 3);

    // The monitor writes what it sends; the filter hides an error and shows a
    // warning, and "Все" brings the error back from the file.
    WriteBytes(Folder() + "Pulvik.ups", FileImage({info, err, sep, warn}));
    SetFilter(2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2 w"}));
    const TLogRec err2 = Rec(lkError, "e2"), warn2 = Rec(lkWarning, "w2");
    WriteBytes(Folder() + "Pulvik.ups", FileImage({info, err, sep, warn, err2, warn2}));
    ASSERT_TRUE(Feed({err2, warn2}, [&] { return Rows().size() == 2; }));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2 w2", "2 w"}));
    SetFilter(0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2 w2", "3 e2", "2 w", "-", "3 e", "1 i"}));
}

// The file is read, and the rows are kept, a block at a time: a log of
// several blocks has every record in its place, also through the filter.
TEST_F(LogTermTest, ALongLogIsListedWhole) {
    std::vector<TLogRec> recs;
    for (int k = 0; k < 12000; ++k) recs.push_back(Rec(k % 3 ? lkInfo : lkError, std::to_string(k)));
    WriteBytes(Folder() + "Pulvik.ups", FileImage(recs));
    Start();
    ASSERT_EQ(SendMessageW(Item(IDC_lvLog), LVM_GETITEMCOUNT, 0, 0), 12000);
    for (int row : {0, 7030, 7031, 7903, 7904, 11999}) EXPECT_EQ(Cell(row, 3), std::to_string(11999 - row)) << row;
    SetFilter(3);
    ASSERT_EQ(SendMessageW(Item(IDC_lvLog), LVM_GETITEMCOUNT, 0, 0), 4000);
    for (int row : {0, 1656, 1657, 3999}) EXPECT_EQ(Cell(row, 3), std::to_string(11997 - 3 * row)) << row;
    // No row has a caption: typing in the list finds none and leaves the selection.
    Select(5);
    SendMessageW(Item(IDC_lvLog), WM_CHAR, L'1', 1);
    EXPECT_EQ(Selected(), 5);
}

TEST_F(LogTermTest, ClearingAsksThenSendsTheRequestAndEmptiesTheList) {
    WriteBytes(Folder() + "Pulvik.ups", FileImage({Rec(lkInfo, "i"), Rec(lkError, "e")}));
    Start();
    const std::vector<std::string> full{"3 e", "1 i"};
    {
        BoxAnswer no("Внимание", IDNO);
        Command(IDC_btnClearLog, BN_CLICKED);
        EXPECT_EQ(no.Text(), W("Вы действительно хотите очисить протокол (в том числе отфильтрованние события)?"));
    }
    EXPECT_TRUE(Quiet()) << "No sends nothing";
    EXPECT_EQ(Rows(), full);
    {
        BoxAnswer yes("Внимание", IDYES);
        Command(IDC_btnClearLog, BN_CLICKED);
        EXPECT_FALSE(yes.Text().empty());
    }
    EXPECT_EQ(Received(1), (std::vector<Msg>{{mcClearLog, {}}}));
    EXPECT_EQ(Rows(), std::vector<std::string>{});

    // The request cannot go out: the list stays (the pipe tick, stopped
    // here, would notice the broken link).
    SetFilter(0);
    ASSERT_EQ(Rows(), full);
    form->tmrSignalCheck.SetEnabled(false);
    mon->Close();
    {
        BoxAnswer yes("Внимание", IDYES);
        Command(IDC_btnClearLog, BN_CLICKED);
        EXPECT_FALSE(yes.Text().empty());
    }
    EXPECT_EQ(Rows(), full);
}

TEST_F(LogTermTest, TheDiagramButtonOpensTheDiagramOverTheMainWindow) {
    Start();
    BoxAnswer diagram("Диаграмма", 0, L"TDiagForm");
    Command(IDC_btnDiag, BN_CLICKED);
    EXPECT_TRUE(diagram.Found());
    EXPECT_TRUE(form->Enabled()) << "the main window is back once the diagram has closed";
}

// ---------------------------------------------------------------- terminal

TEST_F(LogTermTest, TypedLinesGoOutAsCustomCommandsAndRepliesAreWrittenBelow) {
    Start();
    Online();
    // Only hexadecimal digits, blanks, Backspace and Enter are typed.
    SetTermText("");
    Type(L"g\u0416\t-aBcDeF09 ");
    EXPECT_EQ(TermText(), "aBcDeF09 ");
    EXPECT_TRUE(Quiet());

    // Blanks removed, the odd last digit dropped.
    SetTermText("01 2");
    Type(L"\r");
    EXPECT_EQ(Received(2), (std::vector<Msg>{{mcCommand, {ccCustomCommand, 0x01}}, {mcPollNow, {}}}));
    EXPECT_TRUE(form->IsWaiting());
    EXPECT_FALSE(form->Enabled()) << "the main window waits for the reply";
    EXPECT_EQ(TermText(), "01 2\r");
    Reply(mcAnswer, {0x0A, 0x1B});
    EXPECT_EQ(TermText(), "01 2\r0A1B\r\r");
    EXPECT_TRUE(form->Enabled());
    EXPECT_EQ(ColorAt(5, 4), static_cast<long>(RGB(255, 255, 0)));
    EXPECT_EQ(ColorAt(0, 4), static_cast<long>(RGB(255, 255, 255)));

    // Enter on the empty line after a reply, and on an earlier line, does nothing.
    const std::string before = TermText();
    SetTermText(before);
    Type(L"\r");
    SetTermText(before, 1);
    Type(L"\r");
    EXPECT_EQ(TermText(), before);
    EXPECT_TRUE(Quiet());

    // A reply while nobody waits: grey, and typing goes on in white below.
    Reply(mcNoAnswer);
    Type(L"ff");
    const std::string grey = "01 2\r0A1B\r\r<нет ответа от UPS>\r\r";
    EXPECT_EQ(TermText(), grey + "ff");
    EXPECT_EQ(ColorAt(11, 19), static_cast<long>(RGB(128, 128, 128)));
    EXPECT_EQ(ColorAt(static_cast<LONG>(grey.size()), 2), static_cast<long>(RGB(255, 255, 255)));

    // A longer line, upper and lower case; many bytes in one command.
    SetTermText("00 10 aB Cd eF ff");
    Type(L"\r");
    EXPECT_EQ(Received(2),
              (std::vector<Msg>{{mcCommand, {ccCustomCommand, 0x00, 0x10, 0xAB, 0xCD, 0xEF, 0xFF}}, {mcPollNow, {}}}));
    Reply(mcAnswer, {0x00});

    // From the keyboard, as the message loop makes the character of the key.
    SetTermText("   ");
    PostMessageW(Terminal(), WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageW(Terminal(), WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC01C0001u));
    Pump([&] { return TermText() != "   "; }, 2000);
    Pump([] { return false; }, 100);
    EXPECT_EQ(TermText(), "   \r") << "one line break for one Enter";

    const struct {
        const char* name;
        std::string text, after;
    } silent[] = {
        {"blanks only: the line breaks", "   ", "   \r"},
        {"a single digit: the line breaks", "5", "5\r"},
        {"empty text", "", ""},
        // Pasted text that is no hexadecimal: nothing goes out, the line stays for mending.
        {"pasted letters", "0G", "0G"},
        {"pasted tab", "01\t02", "01\t02"},
        // The monitor would drop it, and the wait window would wait for ever.
        {"more data than the monitor takes", std::string(2 * AnswerMaxLen + 2, '0'),
         std::string(2 * AnswerMaxLen + 2, '0')},
    };
    for (const auto& c : silent) {
        SCOPED_TRACE(c.name);
        SetTermText(c.text);
        Type(L"\r");
        EXPECT_EQ(TermText(), c.after);
        EXPECT_FALSE(form->IsWaiting());
    }
    EXPECT_TRUE(Quiet());

    // The command cannot be sent: no poll request, no wait window; the line stays.
    form->tmrSignalCheck.SetEnabled(false);
    mon->Close();
    SetTermText("05");
    Type(L"\r");
    EXPECT_FALSE(form->IsWaiting());
    EXPECT_TRUE(form->Enabled());
    EXPECT_EQ(TermText(), "05\r");
}

TEST_F(LogTermTest, TheTerminalPageIsKeptInTheTermFileWithItsColours) {
    Start();
    Online();
    SetTermText("01");
    Type(L"\r");
    ASSERT_EQ(Received(2).size(), 2u);
    Reply(mcAnswer, {0xC4});
    const std::string page = TermText();
    ASSERT_EQ(page, "01\rC4\r\r");

    Restart();
    EXPECT_EQ(ReadBytes(Folder() + "Term.ups").substr(0, 5), "{\\rtf");
    EXPECT_EQ(TermText(), page);
    EXPECT_EQ(ColorAt(3, 2), static_cast<long>(RGB(255, 255, 0)));
    EXPECT_EQ(ColorAt(0, 2), static_cast<long>(RGB(255, 255, 255)));
    EXPECT_EQ(SendMessageW(Terminal(), EM_GETMODIFY, 0, 0), 0);
}

TEST_F(LogTermTest, AnUnchangedTerminalWritesNoFileAndALongPageStillTakesTyping) {
    const std::string term = Folder() + "Term.ups";
    Start();
    form->Close();
    EXPECT_FALSE(FileThere(term)) << "nothing typed and nothing received";

    // A page past the rich edit's default limit of 32 K characters, as a
    // terminal used for long holds (and keeps in "Term.ups").
    form.reset();
    mon.reset();
    mon = std::make_unique<FakeMonitor>(Suffix());
    Start();
    Online();
    std::string page;
    while (page.size() < 40000) page += "0A 1B 2C 3D\r";
    SetTermText(page);
    ASSERT_EQ(TermText().size(), page.size());
    Type(L"4e");
    const std::string after = TermText();
    EXPECT_EQ(after.size(), page.size() + 2);
    EXPECT_EQ(after.substr(page.size()), "4e");
}

// ---------------------------------------------------------------- pictures

// For a person to look at: RAVEK_SNAPSHOT_DIR\logterm<page>.bmp.

TEST_F(LogTermTest, DISABLED_Snapshots) {
    char dir[MAX_PATH + 1] = {};
    GetEnvironmentVariableA("RAVEK_SNAPSHOT_DIR", dir, MAX_PATH);
    const double t = 46000.0 + 0.5;
    WriteBytes(Folder() + "Pulvik.ups",
               FileImage({Rec(lkInfo, "Запуск...", t, "Монитор"), Rec(lkError, "Нет связи с UPS", t + 0.001),
                          Rec(lkInfo, "Связь с UPS установлена", t + 0.002), Rec(lkWarning, "Сбой питания", t + 0.01),
                          Rec(lkUser, "Сообщение пользователя", t + 0.011), Rec(lkInfo, "Выход.", t + 0.02, "Монитор"),
                          Rec(lkSeparator, ""), Rec(lkInfo, "Запуск...", t + 1, "Монитор")}));
    WriteBytes(Folder() + "Pulvik.ini", "[Main]\r\nShowTerminal=1\r\n");
    Start();
    Online();
    SetTermText("0D 0A");
    Type(L"\r");
    Received(2);
    Reply(mcAnswer, {0x28, 0x32, 0x32, 0x30});
    Type(L"51");
    Type(L"\r");
    Received(2);
    Reply(mcNoAnswer);
    for (int page : {tsLog, tsTerminal}) {
        form->pcMain.SetActivePageIndex(page);
        SetForegroundWindow(form->Handle());
        Pump([] { return false; }, 300);
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Pump([] { return false; }, 200);
        EXPECT_TRUE(WindowSnapshot(form->Handle(), std::string(dir) + "\\logterm" + std::to_string(page) + ".bmp"));
    }
}

}  // namespace

// The main window reads its suffix from the command line: without one, the
// program runs itself again with a suffix of its own, and cleans up after it.
int main(int argc, char** argv) {
    if (Suffix().empty()) return RunAgainWithOwnSuffix("plogterm");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

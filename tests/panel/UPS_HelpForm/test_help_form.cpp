// The help in this process: the anchor of a context shown in the help
// window, the one window reused and made anew after closing, its history,
// "to the contents", the address line, and the box for a missing document.
// This Wine makes the web-browser control but has no page engine behind it
// (the tests run with it switched off): the window must find that out and
// show its text view.
#include <gtest/gtest.h>

#include "base/Text.h"
#include "panel/UPS_Help.h"
#include "panel/UPS_HelpForm.h"
#include "panel/UPS_HelpText.h"
#include "resources/RavekForms.h"
#include "tests/common/MonTestUtil.h"

namespace {

std::vector<std::string> BoxTexts;
std::vector<std::string> Opened;  // addresses handed to the user's programs
void RecordOpen(HWND, const std::string& Address) { Opened.push_back(Address); }
int RecordBox(HWND, const std::string& Text, const std::string&, UINT) {
    BoxTexts.push_back(Text);
    return IDOK;
}

void Pump() {
    MSG m;
    for (int i = 0; i < 20; ++i) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Sleep(5);
    }
}

// A page long enough that an anchor far down must be scrolled to.
std::string Page() {
    std::string html =
        "<html><head><meta charset=windows-1251><title>Справка</title></head><body>"
        "<h1><a name=\"begin\">Оглавление</a></h1>";
    for (int i = 0; i < 80; ++i) html += "<p>Строка " + std::to_string(i) + "</p>";
    html += "<h2><a name=\"3diag\">Диаграмма</a></h2><p>Текст о диаграмме.</p>";
    for (int i = 0; i < 80; ++i) html += "<p>Ещё " + std::to_string(i) + "</p>";
    html += "<h2><a name=\"2.3.2acheck_zero\">Последний</a></h2></body></html>";
    return html;
}

class HelpTest : public testing::Test {
protected:
    static void SetUpTestSuite() { Application.Initialize(); }
    void SetUp() override {
        BoxTexts.clear();
        Opened.clear();
        FormMessageBox = &RecordBox;
        HelpOpenExternal = &RecordOpen;
        char tmp[MAX_PATH + 1] = {};
        GetTempPathA(MAX_PATH, tmp);
        // A data folder with blanks in its path.
        dir = std::string(tmp) + UniqueSuffix("help with blanks") + "\\";
        CreateDirectoryA(dir.c_str(), nullptr);
    }
    void TearDown() override {
        delete slot;
        RemoveTree(dir);
        FormMessageBox = &MessageBox1251;
        HelpOpenExternal = saved_open;
    }
    void WriteDoc() {
        CreateDirectoryA((dir + "DOC").c_str(), nullptr);
        WriteBytes(dir + "DOC\\ravek.htm", Page());
    }
    std::string Address(const char* anchor) { return HelpAddress(dir + "DOC\\ravek.htm", anchor); }
    std::string dir;
    THelpForm* slot = nullptr;
    THelpOpenExternal saved_open = HelpOpenExternal;
};

HWND HostOf(const THelpForm& f) { return FindWindowExW(f.Handle(), nullptr, L"THelpBrowserHost", nullptr); }

}  // namespace

TEST_F(HelpTest, AMissingDocumentIsReportedAndNoWindowMade) {
    for (int context : {0, 65, 124, 500}) ShowHelp(dir, nullptr, slot, context);
    EXPECT_EQ(slot, nullptr);
    ASSERT_EQ(BoxTexts.size(), 4u);
    EXPECT_EQ(BoxTexts[0],
              "Отсутствует файл справки \"DOC\\ravek.htm\"\r"
              "Этот файл доступен на страничке программы в виде отдельного архива.\r"
              "После загрузки этого архива распакуйте файл \"ravek.htm\" вместе с каталогом \"IMAGES\" в подкаталог "
              "\"DOC\\\" этой программы.");
}

TEST_F(HelpTest, TheContextsAnchorIsShownInOneReusedWindow) {
    WriteDoc();
    ShowHelp(dir, nullptr, slot, 0);
    ASSERT_NE(slot, nullptr);
    THelpForm* first = slot;
    EXPECT_TRUE(first->Visible());
    EXPECT_EQ(first->Caption(), "Справка (минибраузер)");
    EXPECT_NE(Address("begin").find("%20"), std::string::npos);
    EXPECT_EQ(first->LocationURL(), Address("begin"));
    EXPECT_EQ(first->ItemText(IDC_edURL), Address("begin"));
    EXPECT_EQ(first->FirstVisibleLine(), 0);
    EXPECT_EQ(first->PageText().substr(0, 10), "Оглавление");
    // Placed and sized by Windows as any new window is.
    HWND plain = CreateWindowExW(0, L"Static", L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    RECT expected{}, got{};
    GetWindowRect(plain, &expected);
    DestroyWindow(plain);
    GetWindowRect(first->Handle(), &got);
    EXPECT_EQ(got.right - got.left, expected.right - expected.left);
    EXPECT_EQ(got.bottom - got.top, expected.bottom - expected.top);

    ShowHelp(dir, nullptr, slot, 65);
    EXPECT_EQ(slot, first);
    EXPECT_EQ(first->LocationURL(), Address("3diag"));
    const int line = first->LineOfAnchor("3diag");
    EXPECT_GT(line, 100);
    EXPECT_EQ(first->FirstVisibleLine(), line);

    ShowHelp(dir, nullptr, slot, 124);
    EXPECT_EQ(first->ItemText(IDC_edURL), Address("2.3.2acheck_zero"));
    EXPECT_TRUE(BoxTexts.empty());

    // Closing frees the window; the next request makes a new one.
    first->Close();
    EXPECT_EQ(slot, nullptr);
    EXPECT_FALSE(first->Visible());
    Pump();
    ShowHelp(dir, nullptr, slot, 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->GoBack());  // a new window has no history
}

TEST_F(HelpTest, HistoryContentsAndTheAddressLine) {
    WriteDoc();
    ShowHelp(dir, nullptr, slot, 65);
    ASSERT_NE(slot, nullptr);
    THelpForm& f = *slot;
    f.sbBackClick(nullptr);  // nothing to go back to: a beep, nothing else
    EXPECT_EQ(f.LocationURL(), Address("3diag"));

    // "К оглавлению": the document without its anchor; again: nothing.
    f.sbTopClick(nullptr);
    const std::string document = Address("3diag").substr(0, Address("3diag").find('#'));
    EXPECT_EQ(f.LocationURL(), document);
    EXPECT_EQ(f.ItemText(IDC_edURL), document);
    EXPECT_EQ(f.FirstVisibleLine(), 0);
    f.sbTopClick(nullptr);
    EXPECT_EQ(f.LocationURL(), document);
    f.sbForwardClick(nullptr);  // beep
    EXPECT_EQ(f.LocationURL(), document);

    f.sbBackClick(nullptr);
    EXPECT_EQ(f.LocationURL(), Address("3diag"));
    EXPECT_EQ(f.ItemText(IDC_edURL), Address("3diag"));
    EXPECT_EQ(f.FirstVisibleLine(), f.LineOfAnchor("3diag"));
    f.sbForwardClick(nullptr);
    EXPECT_EQ(f.LocationURL(), document);

    // "Перейти" takes the address line as it stands: here a plain path.
    f.SetItemText(IDC_edURL, dir + "DOC\\ravek.htm#3diag");
    f.Button1Click(nullptr);
    EXPECT_EQ(f.LocationURL(), dir + "DOC\\ravek.htm#3diag");
    EXPECT_EQ(f.FirstVisibleLine(), f.LineOfAnchor("3diag"));
    // A new page drops the pages ahead.
    EXPECT_FALSE(f.GoForward());
    // A page that is not there says so in the view.
    f.Navigate("file:///" + dir + "DOC/none.htm");
    EXPECT_EQ(f.PageText().rfind("Страница не найдена: ", 0), 0u);
}

TEST_F(HelpTest, TheControlDecidesByItsFirstPageAndTheTextViewStandsIn) {
    WriteDoc();
    ShowHelp(dir, nullptr, slot, 65);
    ASSERT_NE(slot, nullptr);
    THelpForm& f = *slot;
    // The control was made, not skipped: its page brought no document.
    EXPECT_EQ(f.BrowserState(), bsNoPage);
    EXPECT_FALSE(f.UsesBrowser());
    EXPECT_EQ(HostOf(f), nullptr);
    EXPECT_TRUE(IsWindowVisible(f.Item(IDC_wbBrowser)));
    EXPECT_TRUE(BoxTexts.empty());
    // The page, its anchor and the address line as the text view has them,
    // not as the control reported them while it tried.
    EXPECT_EQ(f.ItemText(IDC_edURL), Address("3diag"));
    EXPECT_EQ(f.LocationURL(), Address("3diag"));
    EXPECT_EQ(f.FirstVisibleLine(), f.LineOfAnchor("3diag"));
    EXPECT_FALSE(f.GoBack());  // the attempt left nothing in the history
}

TEST_F(HelpTest, TheControlIsHostedAndReportsWhereItGoes) {
    WriteDoc();
    HWND parent = CreateWindowExW(0, L"Static", L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
    std::vector<std::wstring> before;
    {
        THelpBrowser browser(parent, RECT{0, 33, 400, 300}, [&](const std::wstring& url) { before.push_back(url); });
        ASSERT_NE(browser.Handle(), nullptr);
        EXPECT_EQ(GetParent(browser.Handle()), parent);
        ASSERT_TRUE(browser.Navigate(Cp1251ToWide(Address("3diag"))));
        ASSERT_FALSE(before.empty());
        EXPECT_NE(before.back().find(L"ravek.htm#3diag"), std::wstring::npos);
        // No page engine: the control says so long before the bound.
        const ULONGLONG start = GetTickCount64();
        EXPECT_FALSE(browser.WaitForDocument(30000));
        EXPECT_LT(GetTickCount64() - start, 20000u);
        EXPECT_FALSE(browser.HasDocument());
        EXPECT_FALSE(browser.GoBack());
    }
    DestroyWindow(parent);
}

TEST_F(HelpTest, TheTextViewOpensOnlyWebAndMailAddressesOutside) {
    WriteDoc();
    ShowHelp(dir, nullptr, slot, 0);
    ASSERT_NE(slot, nullptr);
    THelpForm& f = *slot;
    ASSERT_FALSE(f.UsesBrowser());
    // Refused with a beep: nothing is opened, the page and history stay.
    for (const char* refused : {"shell:startup", "ms-settings:display", "javascript:alert(1)", "ftp://host/x",
                                "http://host/\" --new-window", "search-ms:query=x"}) {
        f.SetItemText(IDC_edURL, refused);
        f.Button1Click(nullptr);
        EXPECT_EQ(f.LocationURL(), Address("begin")) << refused;
        EXPECT_EQ(f.ItemText(IDC_edURL), refused);
    }
    EXPECT_TRUE(Opened.empty());
    EXPECT_FALSE(f.GoBack());

    for (const char* web : {"https://ravek.example.org/#top", "mailto:support@example.org"}) {
        f.SetItemText(IDC_edURL, web);
        f.Button1Click(nullptr);
        EXPECT_EQ(f.LocationURL(), web);
    }
    EXPECT_EQ(Opened, (std::vector<std::string>{"https://ravek.example.org/#top", "mailto:support@example.org"}));
    ASSERT_TRUE(f.GoBack());
    ASSERT_TRUE(f.GoBack());
    EXPECT_EQ(f.LocationURL(), Address("begin"));
}

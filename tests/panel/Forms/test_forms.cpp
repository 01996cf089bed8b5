// The form layer in this process, over the panel's own templates: reading a
// template, pixel places, containers under their contents, the page control,
// handler bindings, and the rich text of the terminal file.
#include <gtest/gtest.h>

#include <richedit.h>

#include "base/Text.h"
#include "panel/Forms.h"
#include "resources/RavekForms.h"
#include "tests/common/MonTestUtil.h"

namespace {

class FormsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { Application.Initialize(); }
};

// The main window's template with two of its pages, as a plain form.
class TTwoPages : public TForm {
public:
    TTwoPages() : TForm(IDD_MainForm) {
        Create(nullptr);
        pc.Create(*this, IDC_pcMain, {IDD_tsAbout, IDD_tsTerminal});
        OnCommand(IDC_lblCalHomePage, STN_CLICKED, &TTwoPages::LinkClick);
    }
    void LinkClick(HWND Sender) { clicks.push_back(Sender); }
    TPageControl pc;
    std::vector<HWND> clicks;
};

// The diagram's template as a plain form, its time field masked.
class TTimeField : public TForm {
public:
    TTimeField() : TForm(IDD_DiagForm) {
        Create(nullptr);
        SetItemMask(IDC_meStartTime, "!90:00;1;_");
    }
    HWND Edit() const { return Item(IDC_meStartTime); }
    // What the control shows, past the mask's own text.
    std::wstring Shown() const {
        wchar_t line[16] = {15};
        return std::wstring(
            line, static_cast<std::size_t>(SendMessageW(Edit(), EM_GETLINE, 0, reinterpret_cast<LPARAM>(line))));
    }
    void Keys(const std::wstring& keys) const {
        for (wchar_t k : keys) SendMessageW(Edit(), WM_CHAR, k, 0);
    }
    void Caret(WPARAM from, LPARAM to) const { SendMessageW(Edit(), EM_SETSEL, from, to); }
};

RECT Place(HWND c) {
    RECT r{};
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, GetParent(c), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string TempPath(const char* name) {
    char tmp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, tmp);
    return std::string(tmp) + UniqueSuffix(name);
}

struct RichEdit {
    HWND wnd = CreateWindowExW(0, L"RichEdit20W", L"", WS_POPUP | ES_MULTILINE, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
    ~RichEdit() { DestroyWindow(wnd); }
    std::wstring Text() const { return WindowTextW(wnd); }
    bool Modified() const { return SendMessageW(wnd, EM_GETMODIFY, 0, 0) != 0; }
};

}  // namespace

TEST_F(FormsTest, TemplatesAreReadWithTheirPixelsFontAndTexts) {
    const TFormTemplate main = LoadFormTemplate(IDD_MainForm);
    // Class names compare without regard to case; windres writes them in upper case.
    EXPECT_EQ(_wcsicmp(main.ClassName.c_str(), L"TMainForm"), 0);
    EXPECT_EQ(main.Title, L"Ravek");
    EXPECT_EQ(std::vector<int>({main.X, main.Y, main.Width, main.Height}), std::vector<int>({193, 108, 481, 255}));
    EXPECT_EQ(main.Font.Name, L"MS Sans Serif");
    EXPECT_EQ(main.Font.Height, -11);
    EXPECT_EQ(main.Font.Charset, RUSSIAN_CHARSET);
    ASSERT_EQ(main.Items.size(), 2u);
    EXPECT_EQ(_wcsicmp(main.Items[0].ClassName.c_str(), WC_TABCONTROLW), 0);
    EXPECT_EQ(_wcsicmp(main.Items[1].ClassName.c_str(), L"Static"), 0);

    const TFormTemplate about = LoadFormTemplate(IDD_tsAbout);
    EXPECT_EQ(WideToCp1251(about.Title), "О программе");
    EXPECT_EQ(WideToCp1251(about.Items.at(4).Title), "Последняя версия этой программы доступна на");
    EXPECT_THROW(LoadFormTemplate(4242), Exception);
}

TEST_F(FormsTest, ControlsSitAtTheirPixelsWithContainersUnderThem) {
    TTwoPages f;
    RECT client{};
    GetClientRect(f.Handle(), &client);
    EXPECT_EQ(client.right, 481);
    EXPECT_EQ(client.bottom, 255);
    HWND panel = f.Item(IDC_Panel25);
    ASSERT_NE(panel, nullptr);
    const RECT p = Place(panel);
    EXPECT_EQ(std::vector<long>({p.left, p.top, p.right, p.bottom}), std::vector<long>({8, 8, 461, 129}));
    EXPECT_EQ(GetWindow(panel, GW_HWNDNEXT), nullptr) << "the lowered panel lies under the labels on it";
    EXPECT_TRUE(GetWindowLongPtrW(f.Item(IDC_lblCalAppName), GWL_STYLE) & WS_CLIPSIBLINGS);
    EXPECT_EQ(f.Item(IDC_seInterval), nullptr) << "a page not built has no controls";
    f.SetItemText(IDC_seInterval, "ignored");  // and that is no error
    // The tab control lies under the pages, which cover its display area.
    HWND tab = f.Item(IDC_pcMain);
    RECT area;
    GetWindowRect(tab, &area);
    MapWindowPoints(nullptr, f.Handle(), reinterpret_cast<POINT*>(&area), 2);
    TabCtrl_AdjustRect(tab, FALSE, &area);
    const RECT page = Place(f.pc.Page(0));
    EXPECT_EQ(std::vector<long>({page.left, page.top, page.right, page.bottom}),
              std::vector<long>({area.left, area.top, area.right, area.bottom}));
}

TEST_F(FormsTest, PageControlTabsFollowVisibilityAndSelection) {
    TTwoPages f;
    HWND tab = f.pc.Handle();
    EXPECT_EQ(TabCtrl_GetItemCount(tab), 2);
    EXPECT_EQ(f.pc.PageCaption(1), "Терминал");
    f.pc.SetActivePageIndex(1);
    EXPECT_TRUE(IsWindowVisible(f.pc.Page(1)) || !IsWindowVisible(f.Handle()));
    EXPECT_TRUE(GetWindowLongPtrW(f.pc.Page(1), GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongPtrW(f.pc.Page(0), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(GetWindowLongPtrW(f.pc.Page(0), GWL_STYLE) & WS_CAPTION, 0) << "a page has no frame";

    // Hiding the active page's tab shows the first page left.
    f.pc.SetTabVisible(1, false);
    EXPECT_EQ(TabCtrl_GetItemCount(tab), 1);
    EXPECT_EQ(f.pc.ActivePageIndex(), 0);
    EXPECT_TRUE(GetWindowLongPtrW(f.pc.Page(0), GWL_STYLE) & WS_VISIBLE);
    f.pc.SetActivePageIndex(1);
    EXPECT_EQ(f.pc.ActivePageIndex(), 0) << "a page without its tab is never shown";
    f.pc.SetTabVisible(1, true);
    EXPECT_EQ(TabCtrl_GetItemCount(tab), 2);

    // The user picks the second tab.
    TabCtrl_SetCurSel(tab, 1);
    NMHDR n{tab, static_cast<UINT_PTR>(IDC_pcMain), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(f.Handle(), WM_NOTIFY, IDC_pcMain, reinterpret_cast<LPARAM>(&n));
    EXPECT_EQ(f.pc.ActivePageIndex(), 1);
    EXPECT_TRUE(GetWindowLongPtrW(f.pc.Page(1), GWL_STYLE) & WS_VISIBLE);
}

TEST_F(FormsTest, NotificationsOfAPageReachTheFormsHandlers) {
    TTwoPages f;
    HWND link = f.Item(IDC_lblCalHomePage);
    SendMessageW(GetParent(link), WM_COMMAND, MAKEWPARAM(IDC_lblCalHomePage, STN_CLICKED),
                 reinterpret_cast<LPARAM>(link));
    SendMessageW(GetParent(link), WM_COMMAND, MAKEWPARAM(IDC_lblCalHomePage, STN_DBLCLK),
                 reinterpret_cast<LPARAM>(link));
    EXPECT_EQ(f.clicks, std::vector<HWND>{link});

    // Colours of one control: the page answers its colour request.
    f.SetItemFontColor(IDC_lblCalHomePage, clBlue);
    f.SetItemColor(IDC_lblCalHomePage, clYellow);
    HDC dc = GetDC(link);
    const LRESULT brush =
        SendMessageW(GetParent(link), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(link));
    EXPECT_NE(brush, 0);
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 0));
    ReleaseDC(link, dc);
}

TEST_F(FormsTest, RichTextRoundTripPlainTextAndFailures) {
    const std::string rtf = TempPath("rtf"), plain = TempPath("txt");
    {
        RichEdit a;
        SendMessageW(a.wnd, EM_SETTEXTMODE, TM_RICHTEXT, 0);
        SetWindowTextW(a.wnd, Cp1251ToWide("0A1B\r<нет ответа от UPS>").c_str());
        ASSERT_TRUE(SaveRichText(a.wnd, rtf));
        EXPECT_FALSE(a.Modified());
        EXPECT_EQ(ReadBytes(rtf).substr(0, 5), "{\\rtf");
        RichEdit b;
        ASSERT_TRUE(LoadRichText(b.wnd, rtf));
        EXPECT_EQ(b.Text(), a.Text());
        EXPECT_FALSE(b.Modified());
    }
    // Text that is no rich text comes in as plain 1251 text.
    WriteBytes(plain, "01 02\r\nтекст");
    RichEdit c;
    ASSERT_TRUE(LoadRichText(c.wnd, plain));
    EXPECT_EQ(WideToCp1251(c.Text()).substr(0, 5), "01 02");
    EXPECT_EQ(WideToCp1251(c.Text()).substr(WideToCp1251(c.Text()).size() - 5), "текст");

    EXPECT_FALSE(LoadRichText(c.wnd, plain + ".missing"));
    char tmp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, tmp);
    EXPECT_FALSE(SaveRichText(c.wnd, tmp)) << "a folder cannot be written as a file";
    DeleteFileA(rtf.c_str());
    DeleteFileA(plain.c_str());
}

TEST_F(FormsTest, AMaskedEditTakesDigitsInItsPlacesAndReadsWithSpaces) {
    wchar_t sep[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, sep, 8);
    const std::string s(1, static_cast<char>(sep[0]));
    TTimeField f;
    f.SetItemText(IDC_meStartTime, "  :  ");
    EXPECT_EQ(f.ItemText(IDC_meStartTime), "  " + s + "  ");
    EXPECT_EQ(f.Shown(), L"__" + std::wstring(1, sep[0]) + L"__");

    f.Caret(0, 0);
    f.Keys(L"14x35");  // the letter beeps and goes nowhere
    EXPECT_EQ(f.ItemText(IDC_meStartTime), "14" + s + "35");
    f.Keys(L"\b");
    EXPECT_EQ(f.ItemText(IDC_meStartTime), "14" + s + "3 ");
    f.Caret(0, 0);
    SendMessageW(f.Edit(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(f.ItemText(IDC_meStartTime), " 4" + s + "3 ");
    EXPECT_EQ(SendMessageW(f.Edit(), WM_GETTEXTLENGTH, 0, 0), 5);

    // Pasted over the whole field: its digits in turn.
    ASSERT_TRUE(OpenClipboard(f.Handle()));
    EmptyClipboard();
    const wchar_t text[] = L"09.15";
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    memcpy(GlobalLock(mem), text, sizeof text);
    GlobalUnlock(mem);
    SetClipboardData(CF_UNICODETEXT, mem);
    CloseClipboard();
    f.Caret(0, -1);
    SendMessageW(f.Edit(), WM_PASTE, 0, 0);
    EXPECT_EQ(f.ItemText(IDC_meStartTime), "09" + s + "15");
}

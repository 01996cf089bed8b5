// The form layer in this process, a form made from the panel's own templates
// with two of its pages: pixel places, containers under their contents, the
// page control, handler bindings and a control's colours.  Reading templates,
// the rich text and masked edits have their units' folders.
#include <gtest/gtest.h>

#include "panel/Forms.h"
#include "resources/RavekForms.h"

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

RECT Place(HWND c) {
    RECT r{};
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, GetParent(c), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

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

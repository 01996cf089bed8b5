// The page control: a tab control whose pages are child templates of the form.
#include "panel/Forms.h"

#include "base/Text.h"
#include "panel/FormsInternal.h"

// ---------------------------------------------------------------- TPageControl

void TPageControl::Create(TForm& Form, int TabId, std::initializer_list<int> PageTemplates) {
    FForm = &Form;
    FTab = Form.Item(TabId);
    if (!FTab) throw Exception("The form has no page control " + std::to_string(TabId));
    for (int id : PageTemplates) {
        TFormTemplate tpl;
        HWND page = Form.CreatePage(id, tpl);
        int defaultButton = 0;
        // Later default push buttons overwrite earlier ones, so the last one in the template is
        // the page's default; 0 when there is none.
        for (const TTemplateItem& item : tpl.Items)
            if (SameClass(item.ClassName, L"Button") && (item.Style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                defaultButton = item.Id;
        FPages.push_back({page, tpl.Title, true, defaultButton});
    }
    // Registering lets the form route TCN_SELCHANGE to Change and ask DefaultButton when Enter is
    // pressed.
    Form.FPageControls.push_back(this);
    // The first page is active, or -1 when there are no pages.
    FActive = FPages.empty() ? -1 : 0;
    RebuildTabs();
}

HWND TPageControl::Page(int Index) const { return FPages.at(CheckedIndex(Index, FPages.size())).Wnd; }

std::string TPageControl::PageCaption(int Index) const {
    return WideToCp1251(FPages.at(CheckedIndex(Index, FPages.size())).Caption);
}

bool TPageControl::TabVisible(int Index) const { return FPages.at(CheckedIndex(Index, FPages.size())).TabVisible; }

void TPageControl::SetTabVisible(int Index, bool Visible) {
    TPage& p = FPages.at(CheckedIndex(Index, FPages.size()));
    if (p.TabVisible == Visible) return;
    p.TabVisible = Visible;
    // Hiding the active page's tab moves the activity to the first visible page, or to -1 when
    // none is left, which hides every page.
    if (!Visible && FActive == Index) {
        FActive = -1;
        for (int i = 0; i < PageCount(); ++i)
            if (FPages[i].TabVisible) {
                FActive = i;
                break;
            }
    }
    RebuildTabs();
}

void TPageControl::SetActivePageIndex(int Index) {
    // A page whose tab is hidden cannot be made active; the call is ignored.
    if (!FPages.at(CheckedIndex(Index, FPages.size())).TabVisible) return;
    FActive = Index;
    ShowActive();
}

void TPageControl::Change() {
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    const int sel = TabCtrl_GetCurSel(FTab);
    // Tab positions skip hidden pages, so each tab's lParam holds its page index: with page 1
    // hidden, tab 1 is page 2.
    if (sel >= 0 && SendMessageW(FTab, TCM_GETITEMW, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&item)))
        FActive = static_cast<int>(item.lParam);
    ShowActive();
}

int TPageControl::DefaultButton() const {
    return FActive >= 0 && FActive < PageCount() ? FPages[static_cast<std::size_t>(FActive)].DefaultButton : 0;
}

void TPageControl::RebuildTabs() {
    // Tabs are rebuilt from scratch, in page order, for the visible pages only.
    TabCtrl_DeleteAllItems(FTab);
    int n = 0;
    for (int i = 0; i < PageCount(); ++i) {
        if (!FPages[i].TabVisible) continue;
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = FPages[i].Caption.data();
        item.lParam = i;
        SendMessageW(FTab, TCM_INSERTITEMW, static_cast<WPARAM>(n++), reinterpret_cast<LPARAM>(&item));
    }
    // Every page covers the display area of the tab control.
    RECT r;
    GetWindowRect(FTab, &r);
    // The tab control's screen rectangle is mapped into the form's client coordinates, where the
    // pages are placed, then shrunk to the display area.
    MapWindowPoints(nullptr, FForm->Handle(), reinterpret_cast<POINT*>(&r), 2);
    TabCtrl_AdjustRect(FTab, FALSE, &r);
    for (const TPage& p : FPages)
        SetWindowPos(p.Wnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
    ShowActive();
}

void TPageControl::ShowActive() {
    int tab = -1, n = 0;
    for (int i = 0; i < PageCount(); ++i) {
        // Counts the visible tabs before the active page to turn its index into its tab position.
        if (FPages[i].TabVisible && i == FActive) tab = n;
        if (FPages[i].TabVisible) ++n;
    }
    if (tab >= 0) TabCtrl_SetCurSel(FTab, tab);
    // Every page but the active one is hidden, including pages whose tabs are hidden.
    for (int i = 0; i < PageCount(); ++i) ShowWindow(FPages[i].Wnd, i == FActive ? SW_SHOW : SW_HIDE);
}

// ---------------------------------------------------------------- TForm's pages

HWND TForm::CreatePage(int TemplateId, TFormTemplate& Tpl) {
    Tpl = LoadFormTemplate(TemplateId);
    TDialogInit init{this, &Tpl};
    // The page gets the form as its parent and the same DialogProc; init carries the form and the
    // template to its WM_INITDIALOG, which lays the page out.
    HWND page = CreateDialogParamW(Instance(), MAKEINTRESOURCEW(TemplateId), FHandle, DialogProc,
                                   reinterpret_cast<LPARAM>(&init));
    if (!page) throw Exception("Page " + std::to_string(TemplateId) + " cannot be created");
    // The caption names the tab; the page itself has no frame.
    LONG_PTR style = GetWindowLongPtrW(page, GWL_STYLE);
    // The template's frame and popup styles are removed and WS_CHILD is added; SWP_FRAMECHANGED
    // below makes the new styles take effect.
    style &= ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_POPUP);
    SetWindowLongPtrW(page, GWL_STYLE, style | WS_CHILD);
    SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // Kept in the form's FPages, where Item looks for controls that are not found on the form
    // itself.
    FPages.push_back(page);
    return page;
}

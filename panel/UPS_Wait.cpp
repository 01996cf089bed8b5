#include "panel/UPS_Wait.h"

#include "resources/RavekForms.h"

TWaitForm::TWaitForm(HWND Center) : TForm(IDD_WaitForm) {
    // Owned by the window it waits for, so that it stays in front of it.
    Create(Center);
    RemoveFrame();
    SetItemColor(IDC_pnlText, clAppWorkSpace);
    RECT c{};
    GetWindowRect(Center, &c);
    SetLeft(c.left + (c.right - c.left - Width()) / 2);
    SetTop(c.top + (c.bottom - c.top - Height()) / 2);
}

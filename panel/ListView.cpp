/*
 * Helpers through which the pages drive owner-data list views with list view messages. Most calls
 * accept a null list and then do nothing or return 0 or -1. Cell and caption texts come in code
 * page 1251 and are widened before use. TListUpdate turns redrawing off for a scope and back on,
 * then repaints.
 */
#include "panel/ListView.h"

#include <algorithm>
#include <string>

#include "base/Text.h"

void SetCellText(LVITEMW& Item, std::string_view Text) {
    // With no buffer or a size of 0, nothing is written.
    if (!Item.pszText || Item.cchTextMax <= 0) return;
    const std::wstring w = Cp1251ToWide(Text);
    // One place is kept for the terminator: with cchTextMax 5 and "Voltage", n is 4 and the cell
    // reads "Volt".
    const std::size_t n = std::min(w.size(), static_cast<std::size_t>(Item.cchTextMax - 1));
    w.copy(Item.pszText, n);
    Item.pszText[n] = L'\0';
}

void SetRowCount(HWND List, std::size_t Count) {
    if (List)
        SendMessageW(List, LVM_SETITEMCOUNT, static_cast<WPARAM>(std::min<std::size_t>(Count, INT_MAX)),
                     LVSICF_NOSCROLL);
}

int RowCount(HWND List) { return List ? static_cast<int>(SendMessageW(List, LVM_GETITEMCOUNT, 0, 0)) : 0; }

int SelectedRow(HWND List) {
    return List ? static_cast<int>(SendMessageW(List, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)) : -1;
}

int FocusedRow(HWND List) {
    return List ? static_cast<int>(SendMessageW(List, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)) : -1;
}

void SetRowState(HWND List, int Row, UINT State, UINT Mask) {
    if (!List || Row < 0) return;
    LVITEMW item{};
    item.stateMask = Mask;
    item.state = State;
    SendMessageW(List, LVM_SETITEMSTATE, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&item));
}

void RedrawRows(HWND List, int First, int Last) {
    if (List) SendMessageW(List, LVM_REDRAWITEMS, static_cast<WPARAM>(First), static_cast<LPARAM>(Last));
}

int FindRow(const NMLVFINDITEMW& Find, std::size_t Count, const std::function<std::string_view(std::size_t)>& Caption) {
    const UINT flags = Find.lvfi.flags;
    // Only string searches are answered, and an empty text or an empty list finds nothing.
    if (!(flags & (LVFI_STRING | LVFI_PARTIAL)) || !Find.lvfi.psz || !Find.lvfi.psz[0] || Count == 0) return -1;
    const int wanted = lstrlenW(Find.lvfi.psz);
    // With Count 10 and iStart 8, a wrapping search visits rows 8, 9 and then 0 to 7. Without wrap
    // it visits only 8 and 9.
    const std::size_t start = Find.iStart > 0 ? std::min(static_cast<std::size_t>(Find.iStart), Count) : 0;
    const std::size_t rows = flags & LVFI_WRAP ? Count : Count - start;
    for (std::size_t k = 0; k < rows; ++k) {
        const std::size_t row = (start + k) % Count;
        const std::wstring caption = Cp1251ToWide(Caption(row));
        const int length = static_cast<int>(caption.size());
        // Captions shorter than the text are skipped, and an exact search also needs equal length.
        // Only the first wanted characters are compared.
        if (length < wanted || (!(flags & LVFI_PARTIAL) && length != wanted)) continue;
        if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, caption.c_str(), wanted, Find.lvfi.psz, wanted) ==
            CSTR_EQUAL)
            return static_cast<int>(row);
    }
    return -1;
}

TListUpdate::TListUpdate(HWND List) : FList(List) { SendMessageW(FList, WM_SETREDRAW, FALSE, 0); }

TListUpdate::~TListUpdate() {
    SendMessageW(FList, WM_SETREDRAW, TRUE, 0);
    // Rows changed while redrawing was off are painted now.
    InvalidateRect(FList, nullptr, TRUE);
}

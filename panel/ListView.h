// The panel's lists are owner-data list views: a page keeps its records in
// one array and the list asks for the texts and images of the rows it draws
// (LVN_GETDISPINFO), so loading, filtering or clearing a list of any length
// is one change of its row count and nothing is formatted before it is drawn.
// The helpers below are what the pages share in answering and changing them.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <functional>
#include <string_view>

// The text of a cell (code page 1251) into the buffer that the list gave,
// cut to its size.
void SetCellText(LVITEMW& Item, std::string_view Text);

// A new row count: the rows shown are drawn again, the list does not scroll.
void SetRowCount(HWND List, std::size_t Count);
int RowCount(HWND List);  // 0 without a list

int SelectedRow(HWND List);  // -1 when none (or no list)
int FocusedRow(HWND List);   // -1 when none (or no list)
// Sets the Mask bits of one row's state (LVIS_SELECTED, LVIS_FOCUSED) to
// State.  Never for all rows at once: the list would visit every row.
void SetRowState(HWND List, int Row, UINT State, UINT Mask);
// Selects and focuses a row; in a single-selection list the others lose it.
inline void SelectRow(HWND List, int Row) {
    SetRowState(List, Row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}
inline void UnselectRow(HWND List, int Row) { SetRowState(List, Row, 0, LVIS_SELECTED | LVIS_FOCUSED); }
// Rows First to Last are drawn again from their records.
void RedrawRows(HWND List, int First, int Last);

// The answer to LVN_ODFINDITEMW, the list's search as the user types the
// start of a row's caption: the first row from the search's start on (and
// from the top again when it wraps) whose caption (code page 1251) begins
// with the typed text, or equals it, regardless of letter case; -1 when none.
int FindRow(const NMLVFINDITEMW& Find, std::size_t Count, const std::function<std::string_view(std::size_t)>& Caption);

// Redrawing stops while the list is rebuilt, until the end of the scope.
class TListUpdate {
public:
    explicit TListUpdate(HWND List);
    ~TListUpdate();
    TListUpdate(const TListUpdate&) = delete;
    TListUpdate& operator=(const TListUpdate&) = delete;

private:
    HWND FList;
};

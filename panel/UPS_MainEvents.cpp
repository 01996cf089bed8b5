// The page "События": the event rules in the order the monitor runs them.
// Every change rewrites "Events.ups" whole and then asks the monitor to load
// it again, so its copy stays the same as the panel's.
#include <algorithm>
#include <array>
#include <string_view>

#include "base/Text.h"
#include "panel/ListView.h"
#include "panel/UPS_Event.h"
#include "panel/UPS_Main.h"
#include "shared/UPS_Files.h"
#include "shared/UPS_Proc.h"

namespace {

const std::array<std::string_view, 21> KindListTexts = {"Сбой питающей сети",
                                                        "Возобновление питающей сети",
                                                        "Разряд батареи",
                                                        "Восстановлен заряд батареи",
                                                        "Трансформация",
                                                        "Возврат с трансформации",
                                                        "Переход на повышение",
                                                        "Возврат с повышения",
                                                        "Переход на понижение",
                                                        "Возврат с понижения",
                                                        "Сбой UPS",
                                                        "Восстановление работы UPS",
                                                        "Перегрузка UPS",
                                                        "Возврас с перегрузки UPS",
                                                        "Батарея неисправна",
                                                        "Батарея исправна",
                                                        "Справедливость выражения",
                                                        "Запуск программы",
                                                        "Завершение программы",
                                                        "Связь с UPS потеряна",
                                                        "Связь с UPS установлена"};
const std::array<std::string_view, 8> ActionListTexts = {
    "Обычное выключение",       "Принудительное выключение", "Хибернейт",
    "Хибернейт или выключение", "Сообщение на экран",        "Выполнение команды ОС",
    "Выполнение команды UPS",   "Запись в протокол"};

}  // namespace

// ---------------------------------------------------------------- the page

void TMainForm::InitEventsPage() {
    HWND list = Item(IDC_lvEvents);
    if (!list) return;
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const struct {
        const char* Caption;
        int Width;
    } columns[] = {{"А", 25}, {"Событие", 200}, {"Действие", 215}};
    for (int i = 0; i < 3; ++i) {
        std::wstring caption = Cp1251ToWide(columns[i].Caption);
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = columns[i].Width;
        col.pszText = caption.data();
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
    }
    SetItemGlyph(IDC_btnUp, L"GLYPH_UP");
    SetItemGlyph(IDC_btnDown, L"GLYPH_DOWN");
    OnCommand(IDC_btnNewEvent, BN_CLICKED, &TMainForm::btnNewEventClick);
    OnCommand(IDC_btnEditEvent, BN_CLICKED, &TMainForm::btnEditEventClick);
    OnCommand(IDC_btnDelEvent, BN_CLICKED, &TMainForm::btnDelEventClick);
    OnCommand(IDC_btnUp, BN_CLICKED, &TMainForm::btnUpClick);
    OnCommand(IDC_btnDown, BN_CLICKED, &TMainForm::btnDownClick);
    OnCommand(IDC_btnTest, BN_CLICKED, &TMainForm::btnTestClick);
    OnNotify(IDC_lvEvents, NM_DBLCLK, &TMainForm::lvEventsDblClick);
    OnNotify(IDC_lvEvents, LVN_ITEMCHANGED, &TMainForm::lvEventsItemChanged);
    OnNotify(IDC_lvEvents, LVN_GETDISPINFOW, &TMainForm::lvEventsOwnerData);
    OnNotify(IDC_lvEvents, LVN_ODFINDITEMW, &TMainForm::lvEventsOwnerData);
}

// ---------------------------------------------------------------- the list and the file

bool TMainForm::DescribeEvent(const TEventRec& Rec, std::string& Kind, std::string& Action) {
    // Both outputs are emptied first, so a rejected record never shows stale text. With a kind out
    // of range both stay empty; with only the action out of range, Kind keeps its text and Action
    // stays empty.
    Kind.clear();
    Action.clear();
    if (Rec.FKind >= KindListTexts.size()) return false;
    Kind = KindListTexts[Rec.FKind];
    if (Rec.FAction >= ActionListTexts.size()) return false;
    Action = ActionListTexts[Rec.FAction];
    return true;
}

// LoadDataFile fills FEvents; the row count is the list's only link to it, because the rows ask
// for their texts on demand.
void TMainForm::LoadEvents(const std::string& FileName) {
    // A missing or foreign file is an empty list, without a word.
    LoadDataFile(FileName, FILE_SHARE_READ, FEvents);
    SetRowCount(Item(IDC_lvEvents), FEvents.size());
}

void TMainForm::SaveEvents(const std::string& FileName) {
    // SetFileFullAccess runs only after a successful write. A failed write is only reported, and
    // the callers send their reload either way.
    if (RewriteDataFile(FileName, FEvents)) {
        SetFileFullAccess(FileName);
        return;
    }
    MessageBox1251(Handle(), "Не удалось записать файл \"" + FileName + "\", доступ запрещен!", "Ошибка",
                   MB_OK | MB_ICONERROR);
}

// Row i of lvEvents shows FEvents[i]: its data value is that record's identifier.
uint32_t TMainForm::EventRowId(int Row) const { return FEvents.at(CheckedIndex(Row, FEvents.size())).FId; }

// Both registered notifications come here. LVN_ODFINDITEMW is answered first, and anything else is
// read as LVN_GETDISPINFOW.
LRESULT TMainForm::lvEventsOwnerData(HWND, NMHDR& Header) {
    // Typing in the list looks for a row by its caption, the "А" column.
    if (Header.code == LVN_ODFINDITEMW)
        return FindRow(reinterpret_cast<NMLVFINDITEMW&>(Header), FEvents.size(),
                       [this](std::size_t Row) { return std::string_view(FEvents[Row].FEnabled ? "*" : ""); });
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW&>(Header).item;
    // A request without text, or for a row outside FEvents, is left untouched.
    if (!(item.mask & LVIF_TEXT) || item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= FEvents.size()) return 0;
    const TEventRec& rec = FEvents[static_cast<std::size_t>(item.iItem)];
    if (item.iSubItem == 0) {
        SetCellText(item, rec.FEnabled ? "*" : "");
        return 0;
    }
    std::string kind, action;
    // One bad field marks both the event and the action column with "ОШИБКА".
    if (!DescribeEvent(rec, kind, action)) kind = action = "ОШИБКА";
    SetCellText(item, item.iSubItem == 1 ? kind : action);
    return 0;
}

void TMainForm::AddEvent(const TEventRec& Rec) {
    // The new rule goes last, so the monitor runs it after all existing ones.
    FEvents.push_back(Rec);
    SetRowCount(Item(IDC_lvEvents), FEvents.size());
}

void TMainForm::UpdateEvent(const TEventRec& Rec) {
    // Only the record with the same identifier is replaced. If it is gone, nothing changes and
    // nothing is redrawn. The owner-data list needs RedrawRows to fetch the new texts.
    const long long at = IndexOfId(FEvents, Rec.FId);
    if (at < 0) return;
    FEvents[static_cast<std::size_t>(at)] = Rec;
    RedrawRows(Item(IDC_lvEvents), static_cast<int>(at), static_cast<int>(at));
}

void TMainForm::DeleteEvent(uint32_t Id) {
    // The list is left alone here; the caller sets the new row count.
    const long long at = IndexOfId(FEvents, Id);
    if (at >= 0) FEvents.erase(FEvents.begin() + at);
}

// ---------------------------------------------------------------- buttons and the list

void TMainForm::btnNewEventClick(HWND) {
    TEventForm editor(Handle(), FCommands, FEvents);
    // Cancelling the editor leaves the list, the file and the monitor untouched.
    if (editor.ShowModal(Handle()) != mrOk) return;
    AddEvent(editor.FEvent);
    // Memory first, then the file, then the reload, so the monitor reads the file just written.
    SaveEvents(FDataDir + EventsFileName);
    SendReload(rkEvents);
}

void TMainForm::btnEditEventClick(HWND) {
    const int row = SelectedRow(Item(IDC_lvEvents));
    if (row < 0) return;
    // The row gives an identifier, which is looked up again in FEvents. An unknown identifier
    // stops the edit before the editor opens.
    const long long at = IndexOfId(FEvents, EventRowId(row));
    if (at < 0) return;
    TEventForm editor(Handle(), FCommands, FEvents);
    editor.LoadEvent(FEvents[static_cast<std::size_t>(at)]);
    if (editor.ShowModal(Handle()) != mrOk) return;
    UpdateEvent(editor.FEvent);
    SaveEvents(FDataDir + EventsFileName);
    SendReload(rkEvents);
}

LRESULT TMainForm::lvEventsDblClick(HWND, NMHDR&) {
    // The sender is not used by btnEditEventClick, so nullptr is enough.
    if (SelectedRow(Item(IDC_lvEvents)) >= 0) btnEditEventClick(nullptr);
    return 0;
}

void TMainForm::btnDelEventClick(HWND) {
    HWND list = Item(IDC_lvEvents);
    const int row = RowToDelete(list);
    // A negative row means there is nothing to delete.
    if (row < 0) return;
    DeleteEvent(EventRowId(row));
    // The row is unselected while it still exists, and only then is the count reduced.
    UnselectRow(list, row);
    SetRowCount(list, FEvents.size());
    // No row is selected any more: the buttons of a selection go grey.
    lvEventsSelectItem(row, false);
    SaveEvents(FDataDir + EventsFileName);
    SendReload(rkEvents);
}

void TMainForm::btnUpClick(HWND) {
    HWND list = Item(IDC_lvEvents);
    const int row = SelectedRow(list);
    // With no selection or the first row selected, the rule cannot move up.
    if (row <= 0) return;
    const uint32_t id = EventRowId(row);
    // A match in the first record has nothing above it.
    std::size_t at = FEvents.size();
    // Only indices size-1 down to 1 are tested. Without a match the loop leaves at as 0. With an
    // empty list the decrement wraps past zero, and the next line catches both cases.
    while (at-- > 1)
        if (FEvents[at].FId == id) break;
    if (at == 0 || at >= FEvents.size()) return;
    // Example: with three records and the match at 2, records 2 and 1 swap, and row 1 becomes
    // selected.
    std::swap(FEvents[at], FEvents[at - 1]);
    // The rows are the records: the moved one stays selected in its new place.
    SelectRow(list, static_cast<int>(at) - 1);
    // With row equal to at, rows at-1 to at are redrawn; in the example that is rows 1 to 2.
    RedrawRows(list, std::min(row, static_cast<int>(at)) - 1, std::max(row, static_cast<int>(at)));
    SaveEvents(FDataDir + EventsFileName);
    SendReload(rkEvents);
}

void TMainForm::btnDownClick(HWND) {
    HWND list = Item(IDC_lvEvents);
    const int row = SelectedRow(list);
    // The last row, and lists with fewer than two records, cannot move down.
    if (row < 0 || row >= RowCount(list) - 1 || FEvents.size() < 2) return;
    const uint32_t id = EventRowId(row);
    // The search starts one below the end, so it tests indices size-2 down to 0. After a miss, at
    // has wrapped past zero, so only found tells a match apart.
    std::size_t at = FEvents.size() - 1;
    bool found = false;
    while (at-- > 0)
        if (FEvents[at].FId == id) {
            found = true;
            break;
        }
    if (!found) return;
    std::swap(FEvents[at], FEvents[at + 1]);
    SelectRow(list, static_cast<int>(at) + 1);
    // With row equal to at, rows at to at+1 are redrawn, which are the two swapped rows.
    RedrawRows(list, std::min(row, static_cast<int>(at)), std::max(row, static_cast<int>(at)) + 1);
    SaveEvents(FDataDir + EventsFileName);
    SendReload(rkEvents);
}

void TMainForm::btnTestClick(HWND) {
    HWND list = Item(IDC_lvEvents);
    const int row = SelectedRow(list);
    // Only a selected row sends a test. This handler does not check FOnline itself.
    if (row >= 0) SendTestEvent(EventRowId(row));
}

LRESULT TMainForm::lvEventsItemChanged(HWND, NMHDR& Header) {
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(Header);
    // Only changes of the selection bit reach lvEventsSelectItem; focus-only changes are ignored.
    if ((change.uChanged & LVIF_STATE) && ((change.uOldState ^ change.uNewState) & LVIS_SELECTED))
        lvEventsSelectItem(change.iItem, (change.uNewState & LVIS_SELECTED) != 0);
    return 0;
}

void TMainForm::lvEventsSelectItem(int Row, bool Selected) {
    // The count comes from the control, which matches FEvents after each SetRowCount above.
    const int count = RowCount(Item(IDC_lvEvents));
    SetItemEnabled(IDC_btnTest, Selected && FOnline);
    // Example with three rows: row 0 disables Up, row 2 disables Down, and row 1 enables both.
    SetItemEnabled(IDC_btnUp, Selected && Row > 0);
    SetItemEnabled(IDC_btnDown, Selected && Row < count - 1);
    SetItemEnabled(IDC_btnEditEvent, Selected);
    SetItemEnabled(IDC_btnDelEvent, Selected);
}

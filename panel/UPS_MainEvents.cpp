// The page "События": the event rules in the order the monitor runs them.
// Every change rewrites "Events.ups" whole and then asks the monitor to load
// it again, so its copy stays the same as the panel's.
#include <array>
#include <string_view>

#include "Text.h"
#include "UPS_Event.h"
#include "UPS_Files.h"
#include "UPS_Main.h"
#include "UPS_Proc.h"

namespace {

const std::array<std::string_view, 21> KindListTexts = {
    "Сбой питающей сети", "Возобновление питающей сети", "Разряд батареи", "Восстановлен заряд батареи",
    "Трансформация", "Возврат с трансформации", "Переход на повышение", "Возврат с повышения",
    "Переход на понижение", "Возврат с понижения", "Сбой UPS", "Восстановление работы UPS", "Перегрузка UPS",
    "Возврас с перегрузки UPS", "Батарея неисправна", "Батарея исправна", "Справедливость выражения",
    "Запуск программы", "Завершение программы", "Связь с UPS потеряна", "Связь с UPS установлена"};
const std::array<std::string_view, 8> ActionListTexts = {
    "Обычное выключение", "Принудительное выключение", "Хибернейт", "Хибернейт или выключение",
    "Сообщение на экран", "Выполнение команды ОС", "Выполнение команды UPS", "Запись в протокол"};

const std::string EventsFile = "Events.ups";

int SelectedRow(HWND List) {
    return List ? static_cast<int>(SendMessageW(List, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)) : -1;
}
int RowCount(HWND List) { return List ? static_cast<int>(SendMessageW(List, LVM_GETITEMCOUNT, 0, 0)) : 0; }

uint32_t RowId(HWND List, int Row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = Row;
    SendMessageW(List, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return static_cast<uint32_t>(item.lParam);
}

void SetCellText(HWND List, int Row, int Column, const std::string& Text) {
    std::wstring w = Cp1251ToWide(Text);
    LVITEMW item{};
    item.iSubItem = Column;
    item.pszText = w.data();
    SendMessageW(List, LVM_SETITEMTEXTW, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&item));
}

// The row's three texts from its record.
void FillRow(HWND List, int Row, const TEventRec& Rec) {
    std::string kind, action;
    if (!TMainForm::DescribeEvent(Rec, kind, action)) kind = action = "ОШИБКА";
    SetCellText(List, Row, 0, Rec.FEnabled ? "*" : "");
    SetCellText(List, Row, 1, kind);
    SetCellText(List, Row, 2, action);
}

int InsertRow(HWND List, int At, uint32_t Id) {
    LVITEMW item{};
    item.mask = LVIF_PARAM | LVIF_TEXT;
    item.iItem = At;
    item.lParam = static_cast<LPARAM>(Id);
    item.pszText = const_cast<wchar_t*>(L"");
    return static_cast<int>(SendMessageW(List, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void SelectRow(HWND List, int Row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(List, LVM_SETITEMSTATE, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&item));
}

std::wstring CellText(HWND List, int Row, int Column) {
    wchar_t buf[256] = {};
    LVITEMW item{};
    item.iSubItem = Column;
    item.pszText = buf;
    item.cchTextMax = 256;
    SendMessageW(List, LVM_GETITEMTEXTW, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&item));
    return buf;
}

// Moves a row to another place, as a new row with the old one's texts and
// data, selected; the list is drawn once, after the move.
void MoveRow(HWND List, int From, int InsertAt) {
    SendMessageW(List, WM_SETREDRAW, FALSE, 0);
    const int to = InsertRow(List, InsertAt, RowId(List, From));
    const int old = to <= From ? From + 1 : From;
    for (int c = 0; c < 3; ++c) {
        std::wstring w = CellText(List, old, c);
        LVITEMW item{};
        item.iSubItem = c;
        item.pszText = w.data();
        SendMessageW(List, LVM_SETITEMTEXTW, static_cast<WPARAM>(to), reinterpret_cast<LPARAM>(&item));
    }
    SelectRow(List, to);
    SendMessageW(List, LVM_DELETEITEM, static_cast<WPARAM>(old), 0);
    SendMessageW(List, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(List, nullptr, TRUE);
}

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
}

// ---------------------------------------------------------------- the list and the file

bool TMainForm::DescribeEvent(const TEventRec& Rec, std::string& Kind, std::string& Action) {
    Kind.clear();
    Action.clear();
    if (Rec.FKind >= KindListTexts.size()) return false;
    Kind = KindListTexts[Rec.FKind];
    if (Rec.FAction >= ActionListTexts.size()) return false;
    Action = ActionListTexts[Rec.FAction];
    return true;
}

void TMainForm::LoadEvents(const std::string& FileName) {
    FEvents.clear();
    // A missing or foreign file is an empty list, without a word.
    TEventArray records;
    LoadDataFile(FileName, FILE_SHARE_READ, records);
    for (const TEventRec& r : records) AddEvent(r);
}

void TMainForm::SaveEvents(const std::string& FileName) {
    if (RewriteDataFile(FileName, FEvents)) {
        SetFileFullAccess(FileName);
        return;
    }
    MessageBox1251(Handle(), "Не удалось записать файл \"" + FileName + "\", доступ запрещен!", "Ошибка",
                   MB_OK | MB_ICONERROR);
}

void TMainForm::AddEvent(const TEventRec& Rec) {
    FEvents.push_back(Rec);
    if (HWND list = Item(IDC_lvEvents)) FillRow(list, InsertRow(list, RowCount(list), Rec.FId), Rec);
}

void TMainForm::UpdateEvent(const TEventRec& Rec) {
    const long long at = IndexOfId(FEvents, Rec.FId);
    if (at < 0) return;
    FEvents[static_cast<std::size_t>(at)] = Rec;
    HWND list = Item(IDC_lvEvents);
    for (int row = RowCount(list); row-- > 0;)
        if (RowId(list, row) == Rec.FId) {
            FillRow(list, row, Rec);
            break;
        }
}

void TMainForm::DeleteEvent(uint32_t Id) {
    const long long at = IndexOfId(FEvents, Id);
    if (at >= 0) FEvents.erase(FEvents.begin() + at);
}

// ---------------------------------------------------------------- buttons and the list

void TMainForm::btnNewEventClick(HWND) {
    TEventForm editor;
    if (editor.ShowModal(Handle()) != mrOk) return;
    AddEvent(editor.FEvent);
    SaveEvents(FDataDir + EventsFile);
    SendReload(rkEvents);
}

void TMainForm::btnEditEventClick(HWND) {
    const int row = SelectedRow(Item(IDC_lvEvents));
    if (row < 0) return;
    const long long at = IndexOfId(FEvents, RowId(Item(IDC_lvEvents), row));
    if (at < 0) return;
    TEventForm editor;
    editor.LoadEvent(FEvents[static_cast<std::size_t>(at)]);
    if (editor.ShowModal(Handle()) != mrOk) return;
    UpdateEvent(editor.FEvent);
    SaveEvents(FDataDir + EventsFile);
    SendReload(rkEvents);
}

LRESULT TMainForm::lvEventsDblClick(HWND, NMHDR&) {
    if (SelectedRow(Item(IDC_lvEvents)) >= 0) btnEditEventClick(nullptr);
    return 0;
}

void TMainForm::btnDelEventClick(HWND) {
    HWND list = Item(IDC_lvEvents);
    const int row = SelectedRow(list);
    if (row < 0) return;
    if (MessageBox1251(Handle(), "Вы действительно хотите удалить этот элемент?", "Внимание!",
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    DeleteEvent(RowId(list, row));
    SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    // No row is selected any more: the buttons of a selection go grey.
    lvEventsSelectItem(row, false);
    SaveEvents(FDataDir + EventsFile);
    SendReload(rkEvents);
}

void TMainForm::btnUpClick(HWND) {
    HWND list = Item(IDC_lvEvents);
    const int row = SelectedRow(list);
    if (row <= 0) return;
    const uint32_t id = RowId(list, row);
    // A match in the first record has nothing above it.
    std::size_t at = FEvents.size();
    while (at-- > 1)
        if (FEvents[at].FId == id) break;
    if (at == 0 || at >= FEvents.size()) return;
    std::swap(FEvents[at], FEvents[at - 1]);
    MoveRow(list, row, row - 1);
    SaveEvents(FDataDir + EventsFile);
    SendReload(rkEvents);
}

void TMainForm::btnDownClick(HWND) {
    HWND list = Item(IDC_lvEvents);
    const int row = SelectedRow(list);
    if (row < 0 || row >= RowCount(list) - 1 || FEvents.size() < 2) return;
    const uint32_t id = RowId(list, row);
    std::size_t at = FEvents.size() - 1;
    bool found = false;
    while (at-- > 0)
        if (FEvents[at].FId == id) {
            found = true;
            break;
        }
    if (!found) return;
    std::swap(FEvents[at], FEvents[at + 1]);
    MoveRow(list, row, row + 2);
    SaveEvents(FDataDir + EventsFile);
    SendReload(rkEvents);
}

void TMainForm::btnTestClick(HWND) {
    HWND list = Item(IDC_lvEvents);
    const int row = SelectedRow(list);
    if (row >= 0) SendTestEvent(RowId(list, row));
}

LRESULT TMainForm::lvEventsItemChanged(HWND, NMHDR& Header) {
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(Header);
    if ((change.uChanged & LVIF_STATE) && ((change.uOldState ^ change.uNewState) & LVIS_SELECTED))
        lvEventsSelectItem(change.iItem, (change.uNewState & LVIS_SELECTED) != 0);
    return 0;
}

void TMainForm::lvEventsSelectItem(int Row, bool Selected) {
    const int count = RowCount(Item(IDC_lvEvents));
    SetItemEnabled(IDC_btnTest, Selected && FOnline);
    SetItemEnabled(IDC_btnUp, Selected && Row > 0);
    SetItemEnabled(IDC_btnDown, Selected && Row < count - 1);
    SetItemEnabled(IDC_btnEditEvent, Selected);
    SetItemEnabled(IDC_btnDelEvent, Selected);
}

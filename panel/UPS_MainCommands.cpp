// The command list of the page "Дополнительно": the stored UPS commands, run
// through the monitor, added, changed and deleted; after each change the
// whole "Cmds.ups" is written again and the monitor told to reload it.
#include <richedit.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "base/SysUtils.h"
#include "base/Text.h"
#include "panel/ListView.h"
#include "panel/UPS_Cmd.h"
#include "panel/UPS_Main.h"
#include "shared/UPS_Files.h"
#include "shared/UPS_Proc.h"

namespace {

// The data bytes of a command's parameter text: blanks go, the rest is read
// as pairs of hexadecimal digits, high half first; a trailing odd digit is
// dropped.  A pair that is no hexadecimal number (text written by other
// means than the editor) gives a zero byte, so the length stays that of the
// text.
std::vector<uint8_t> CommandBytes(std::string_view Text) {
    std::string digits;
    for (char c : Text)
        if (c != ' ') digits += c;
    std::vector<uint8_t> bytes(digits.size() / 2, 0);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const int high = HexDigit(digits[2 * k]), low = HexDigit(digits[2 * k + 1]);
        if (high >= 0 && low >= 0) bytes[k] = static_cast<uint8_t>(high << 4 | low);
    }
    return bytes;
}

// Appends Text as a line of its own at the end of a rich edit, so that the
// reply that follows it comes on the next line.
void AppendLine(HWND Edit, const std::string& Text) {
    GETTEXTLENGTHEX gtl{GTL_NUMCHARS, 1200};
    const LONG end = static_cast<LONG>(SendMessageW(Edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gtl), 0));
    wchar_t last[2] = {};
    if (end > 0) {
        TEXTRANGEW tr{{end - 1, end}, last};
        SendMessageW(Edit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr));
    }
    std::wstring line = end > 0 && last[0] != L'\r' && last[0] != L'\n' ? L"\r" : L"";
    line += Cp1251ToWide(Text) + L"\r";
    CHARRANGE at{end, end};
    SendMessageW(Edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
    SendMessageW(Edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
}

}  // namespace

void TMainForm::InitCommandList() {
    HWND list = Item(IDC_lvCommands);
    if (!list) return;
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    std::wstring caption = Cp1251ToWide("Описание");
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 170;
    col.pszText = caption.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    OnCommand(IDC_btnExecuteCommand, BN_CLICKED, &TMainForm::btnExecuteCommandClick);
    OnCommand(IDC_btnNewCommand, BN_CLICKED, &TMainForm::btnNewCommandClick);
    OnCommand(IDC_btnEditCommand, BN_CLICKED, &TMainForm::btnEditCommandClick);
    OnCommand(IDC_btnDelCommand, BN_CLICKED, &TMainForm::btnDelCommandClick);
    OnNotify(IDC_lvCommands, LVN_ITEMCHANGED, &TMainForm::lvCommandsNotify);
    OnNotify(IDC_lvCommands, NM_DBLCLK, &TMainForm::lvCommandsNotify);
    OnNotify(IDC_lvCommands, LVN_GETDISPINFOW, &TMainForm::lvCommandsNotify);
    OnNotify(IDC_lvCommands, LVN_ODFINDITEMW, &TMainForm::lvCommandsNotify);
}

LRESULT TMainForm::lvCommandsNotify(HWND Sender, NMHDR& Header) {
    if (Header.code == NM_DBLCLK) {
        lvCommandsDblClick(Sender);
    } else if (Header.code == LVN_ODFINDITEMW) {
        // Typing in the list looks for a command by the start of its description.
        return FindRow(reinterpret_cast<NMLVFINDITEMW&>(Header), FCommands.size(),
                       [this](std::size_t Row) { return FCommands[Row].FDescription.View(); });
    } else if (Header.code == LVN_GETDISPINFOW) {
        // Row i shows FCommands[i], its caption the description.
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW&>(Header).item;
        if ((item.mask & LVIF_TEXT) && item.iItem >= 0 && static_cast<std::size_t>(item.iItem) < FCommands.size())
            SetCellText(item, item.iSubItem == 0 ? FCommands[static_cast<std::size_t>(item.iItem)].FDescription.View()
                                                 : std::string_view());
    } else if (Header.code == LVN_ITEMCHANGED) {
        const auto& nm = reinterpret_cast<const NMLISTVIEW&>(Header);
        if ((nm.uChanged & LVIF_STATE) && ((nm.uOldState ^ nm.uNewState) & LVIS_SELECTED))
            lvCommandsSelectItem(nm.iItem, (nm.uNewState & LVIS_SELECTED) != 0);
    }
    return 0;
}

// ---------------------------------------------------------------- the list and its file

void TMainForm::LoadCommands(const std::string& FileName) {
    LoadDataFile(FileName, FILE_SHARE_READ, FCommands);
    SetRowCount(Item(IDC_lvCommands), FCommands.size());
}

void TMainForm::SaveCommands(const std::string& FileName) {
    if (RewriteDataFile(FileName, FCommands))
        SetFileFullAccess(FileName);
    else
        MessageBox1251(Handle(), "Не удалось записать файл \"" + FileName + "\", доступ запрещен!", "Ошибка",
                       MB_OK | MB_ICONERROR);
}

namespace {

template <class List> auto FindLast(List& Records, uint32_t Id) {
    auto it = std::find_if(Records.rbegin(), Records.rend(), [Id](const TCommandRec& r) { return r.FId == Id; });
    return it == Records.rend() ? Records.end() : std::prev(it.base());
}

}  // namespace

void TMainForm::AddCommand(TCommandRec Rec) {
    FCommands.push_back(Rec);
    SetRowCount(Item(IDC_lvCommands), FCommands.size());
}

void TMainForm::UpdateCommand(TCommandRec Rec) {
    auto it = FindLast(FCommands, Rec.FId);
    if (it == FCommands.end()) return;
    *it = Rec;
    const int row = static_cast<int>(it - FCommands.begin());
    RedrawRows(Item(IDC_lvCommands), row, row);
}

// Row i of lvCommands shows FCommands[i]: its data value is that record's identifier.
uint32_t TMainForm::CommandRowId(int Row) const { return FCommands.at(CheckedIndex(Row, FCommands.size())).FId; }

bool TMainForm::DeleteCommand(uint32_t Id) {
    const std::string reference = std::to_string(Id);
    for (auto e = FEvents.rbegin(); e != FEvents.rend(); ++e)
        if (e->FAction == akCommand && e->FParameter.View() == reference) return false;
    auto it = FindLast(FCommands, Id);
    if (it != FCommands.end()) FCommands.erase(it);
    return true;
}

// ---------------------------------------------------------------- running a command

void TMainForm::ExecuteCommand(uint32_t Id) {
    if (IsWaiting()) return;
    auto it = FindLast(FCommands, Id);
    if (it == FCommands.end()) return;
    const TCommandRec rec = *it;
    const bool custom = rec.FCode == ccCustomCommand;
    if (custom) {
        ShowWait(true, "");
        if (HWND terminal = Item(IDC_reTerminal)) AppendLine(terminal, rec.FParameter.Str());
    }
    const std::vector<uint8_t> data = CommandBytes(rec.FParameter.View());
    auto msg = MsgCreate(mcCommand);
    const uint8_t code = rec.FCode;
    MsgAppend(*msg, &code, sizeof code);
    if (!data.empty()) MsgAppend(*msg, data.data(), data.size());
    if (MsgSend(FPipe, std::move(msg)))
        MsgSend(FPipe, MsgCreate(mcPollNow));
    else if (custom)
        HideWait();  // no answer can come
}

// ---------------------------------------------------------------- buttons and list

void TMainForm::btnExecuteCommandClick(HWND) {
    HWND list = Item(IDC_lvCommands);
    const int row = SelectedRow(list);
    if (row >= 0) ExecuteCommand(CommandRowId(row));
}

void TMainForm::btnNewCommandClick(HWND) {
    auto editor = std::make_unique<TCmdForm>(Handle(), FCommands);
    if (editor->ShowModal(Handle()) != mrOk) return;
    AddCommand(editor->FCommand);
    SaveCommands(FDataDir + CommandsFileName);
    SendReload(rkCommands);
}

void TMainForm::btnEditCommandClick(HWND) {
    HWND list = Item(IDC_lvCommands);
    const int row = SelectedRow(list);
    if (row < 0) return;
    auto it = FindLast(FCommands, CommandRowId(row));
    if (it == FCommands.end()) return;
    auto editor = std::make_unique<TCmdForm>(Handle(), FCommands);
    editor->LoadCommand(*it);
    if (editor->ShowModal(Handle()) != mrOk) return;
    UpdateCommand(editor->FCommand);
    SaveCommands(FDataDir + CommandsFileName);
    SendReload(rkCommands);
}

void TMainForm::lvCommandsDblClick(HWND Sender) {
    if (SelectedRow(Item(IDC_lvCommands)) >= 0) btnEditCommandClick(Sender);
}

void TMainForm::btnDelCommandClick(HWND) {
    HWND list = Item(IDC_lvCommands);
    const int row = RowToDelete(list);
    if (row < 0) return;
    if (!DeleteCommand(CommandRowId(row))) {
        MessageBox1251(Handle(),
                       "Вы не можете удалить эту команду потому что на нее ссылается одно или несколько событий. "
                       "Сначала необходимо удалить или изменить эти события.",
                       "Ошибка!", MB_OK | MB_ICONERROR);
        return;
    }
    UnselectRow(list, row);
    SetRowCount(list, FCommands.size());
    // No row is selected any more, and the list view does not say so itself.
    lvCommandsSelectItem(-1, false);
    SaveCommands(FDataDir + CommandsFileName);
    SendReload(rkCommands);
}

void TMainForm::lvCommandsSelectItem(int, bool Selected) {
    SetItemEnabled(IDC_btnEditCommand, Selected);
    SetItemEnabled(IDC_btnDelCommand, Selected);
    SetItemEnabled(IDC_btnExecuteCommand, Selected && FOnline);
}

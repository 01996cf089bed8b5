// The command editor: the modal dialog in which the user describes one stored
// UPS command (a description, one of twelve commands and its parameter as
// hexadecimal text).  The command list makes it for each New or Change, shows
// it modally and takes FCommand back after the OK result.
#pragma once

#include <string>
#include <string_view>

#include "panel/UPS_Modal.h"
#include "shared/UPS_Types.h"

class TCmdForm : public TModalForm {
public:
    // Made hidden, in the middle of the screen, owned by Owner; the record is
    // prepared as a new command with the next free identifier of Commands
    // (EIntOverflow when none is left).  The list is not kept.
    TCmdForm(HWND Owner, const TCommandArray& Commands);

    TCommandRec FCommand{};

    // Shows a stored command for changing; before ShowModal.
    void LoadCommand(TCommandRec Rec);
    // The page of the parameters shown (the index of the chosen command).
    int ActivePageIndex() const { return FActivePage; }

    void FormCreate(TObject* Sender);
    void cbCommandChange(HWND Sender);
    void FixCombo(HWND Sender);
    // Key is the typed character; it becomes 0 when it is refused.
    void edCustomCommandKeyPress(TObject* Sender, wchar_t& Key);
    void btnOkClick(HWND Sender);
    void btnCancelClick(HWND Sender);

private:
    void SetActivePageIndex(int Index);
    // A spin field: the number in its edit brought into its range (its
    // minimum when the text is no number).
    int SpinValue(int Edit, int Min, int Max) const;
    void SetSpinValue(int UpDown, int Value, int Min, int Max);
    int FActivePage = 0;
};

// Whether the text of a user command can be stored: something besides leading
// blanks and control characters, and an even number of characters other than
// the blank.
bool CustomCommandValid(std::string_view Text);

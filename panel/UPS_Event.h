// The event editor: one event rule (the kind of event that triggers it, its
// expression, the action and the action's parameter, whether it is active),
// shown modally by the event list page.  It writes no file and sends nothing:
// the caller takes FEvent over after the OK result.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "panel/UPS_Modal.h"
#include "shared/UPS_Types.h"

// The texts of the editor's two lists, in TEventKind and TActionKind order.
extern const std::array<std::string_view, 21> EventKindTexts;
extern const std::array<std::string_view, 8> ActionKindTexts;
// The texts of cbParam, in ParamNames order, and of cbExpr, in TExprOp order.
extern const std::array<std::string_view, 7> ParamTexts;
extern const std::array<std::string_view, 6> ExprOpTexts;

class TEventForm : public TModalForm {
public:
    // Makes the window, hidden, owned by Owner, with a new rule (FormCreate)
    // that has the next identifier of Events (EIntOverflow when the largest is
    // already 0xFFFFFFFF) and Commands to choose from for the UPS-command
    // action.  Neither list is kept.
    TEventForm(HWND Owner, const TCommandArray& Commands, const TEventArray& Events);

    TEventRec FEvent{};

    // Shows a stored rule; before the form is shown.
    void LoadEvent(const TEventRec& Event);

    // The page of each page control that is shown; -1 for none (a kind or
    // action outside the lists).
    int EventTypePage() const { return FEventPage; }
    int ActionTypePage() const { return FActionPage; }

    // ---------------------------------------------------------------- handlers
    void FormCreate(TObject* Sender);
    void btnOkClick(HWND Sender);
    void btnCancelClick(HWND Sender);
    void cbEventTypeChange(HWND Sender);
    void cbActionTypeChange(HWND Sender);
    void btnExecClick(HWND Sender);
    // The value items of pmMacro (Tag: index into ParamNames), on the edit
    // the menu was opened on.
    void miACInpVoltageClick(HWND Edit, int Tag);
    void miCopyClick(HWND Edit);
    void miCutClick(HWND Edit);
    void miPasteClick(HWND Edit);
    void FixCombo(HWND Sender);

protected:
    // Esc: the dialog manager's cancel, which comes without a control.
    bool WindowMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

private:
    static LRESULT CALLBACK MacroMenuProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR Id,
                                          DWORD_PTR Self);
    void OfferCommands(const TCommandArray& Commands);
    void ShowEventPage(int Index);
    void ShowActionPage(int Index);
    // Steps of the check; false when a required field is empty or wrong.
    bool TakeExpression();
    bool TakeParameter();
    void PopupMacroMenu(HWND Edit, int X, int Y);

    int FEventPage = -1;
    int FActionPage = -1;
};

// What the diagram, its range picker and the help window need beyond the
// form layer: a modal run with a result, messages the layer does not hand
// on (sizing, track bars), centring, and hints on controls.
#pragma once

#include "panel/Forms.h"

// Every message box of these forms goes through here (MessageBox1251); a
// test puts a recorder here.
using TFormMessageBox = int (*)(HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags);
extern TFormMessageBox FormMessageBox;

constexpr int mrNone = 0, mrOk = IDOK, mrCancel = IDCANCEL;

class TModalForm : public TForm {
public:
    using TForm::TForm;
    ~TModalForm() override;

    // Shows the form with Owner disabled and runs the messages until the
    // form closes; the result is ModalResult (mrCancel when the form was
    // closed otherwise).  OnShow runs first: a form that sets its result
    // there closes before it is shown.
    int ShowModal(HWND Owner);
    int ModalResult() const { return FModalResult; }
    // A result other than mrNone closes a form that is running modally.
    void SetModalResult(int Value);

    void CenterOnScreen();
    // Panels without a bevel hold the controls that lie on them: they go
    // under everything else.
    void SendToBack(int Id);
    // A tool tip with Text (code page 1251) over the control Id.
    void AddHint(int Id, const std::string& Text);

protected:
    virtual void DoShow() {}
    // Messages of the form's own window before the form layer sees them;
    // true when handled (Result is then the answer).
    virtual bool WindowMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result);
    // Call once after Create, so that WindowMessage sees the messages.
    void HookMessages();

private:
    static LRESULT CALLBACK SubclassProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR Id, DWORD_PTR Data);
    int FModalResult = mrNone;
    bool FModal = false;
    bool FHooked = false;
    HWND FHints = nullptr;
};

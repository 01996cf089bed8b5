// A form's dialog messages: the handlers bound to its controls' commands and
// notifications, the default button of the page shown, colours, cursors,
// timers, closing and help.
#include "panel/Forms.h"

#include "panel/FormsInternal.h"

void TForm::DispatchCommand(int Id, UINT Code, HWND Control) {
    // By index: a handler may add bindings.
    for (std::size_t i = 0; i < FCommands.size(); ++i)
        if (FCommands[i].Id == Id && FCommands[i].Code == Code) FCommands[i].Handler(Control);
}

INT_PTR CALLBACK TForm::DialogProc(HWND Dlg, UINT Msg, WPARAM WParam, LPARAM LParam) {
    TForm* form;
    if (Msg == WM_INITDIALOG) {
        const auto* init = reinterpret_cast<const TDialogInit*>(LParam);
        form = init->Form;
        SetWindowLongPtrW(Dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(form));
        try {
            form->Layout(Dlg, *init->Template);
        } catch (const std::exception& e) {
            Application.ShowException(e);
        }
        return FALSE;
    }
    form = reinterpret_cast<TForm*>(GetWindowLongPtrW(Dlg, DWLP_USER));
    if (!form) return FALSE;
    // Nothing may unwind through the platform's frames.
    try {
        return form->DialogMessage(Dlg, Msg, WParam, LParam);
    } catch (const std::exception& e) {
        Application.ShowException(e);
    } catch (...) {
        Application.ShowException(Exception("Unknown exception"));
    }
    return TRUE;
}

INT_PTR TForm::DialogMessage(HWND Dlg, UINT Msg, WPARAM WParam, LPARAM LParam) {
    switch (Msg) {
    case WM_COMMAND:
        if (LParam) {
            DispatchCommand(LOWORD(WParam), HIWORD(WParam), reinterpret_cast<HWND>(LParam));
        } else if (HIWORD(WParam) == BN_CLICKED) {
            // The dialog manager names a default button that lies on a page by
            // its number alone: it is the click of that button, when it can be
            // clicked.
            HWND c = Item(LOWORD(WParam));
            if (c && IsWindowEnabled(c) && IsWindowVisible(c)) DispatchCommand(LOWORD(WParam), BN_CLICKED, c);
        }
        return TRUE;
    case DM_GETDEFID: {
        // Enter presses the default button of the page that is shown; the
        // dialog manager looks only at the form's own controls.
        if (Dlg != FHandle) return FALSE;
        int id = 0;
        for (const TPageControl* pc : FPageControls)
            if (!id) id = pc->DefaultButton();
        if (!id) return FALSE;
        HWND c = Item(id);
        SetWindowLongPtrW(Dlg, DWLP_MSGRESULT, c && IsWindowEnabled(c) ? MAKELONG(id, DC_HASDEFID) : 0);
        return TRUE;
    }
    case WM_NOTIFY: {
        NMHDR& h = *reinterpret_cast<NMHDR*>(LParam);
        for (TPageControl* pc : FPageControls)
            if (h.hwndFrom == pc->Handle() && h.code == TCN_SELCHANGE) pc->Change();
        bool handled = false;
        LRESULT result = 0;
        for (std::size_t i = 0; i < FNotifies.size(); ++i)
            if (FNotifies[i].Id == static_cast<int>(h.idFrom) && FNotifies[i].Code == h.code) {
                result = FNotifies[i].Handler(h.hwndFrom, h);
                handled = true;
            }
        if (!handled) return FALSE;
        SetWindowLongPtrW(Dlg, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX: return ControlColor(Msg, reinterpret_cast<HDC>(WParam), reinterpret_cast<HWND>(LParam));
    case WM_SETCURSOR: {
        auto it = FStyles.find(reinterpret_cast<HWND>(WParam));
        if (it == FStyles.end() || !it->second.Cursor) return FALSE;
        SetCursor(it->second.Cursor);
        SetWindowLongPtrW(Dlg, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_TIMER:
        for (TTimer* t : FTimers)
            if (t->Id() == WParam && t->Enabled() && t->OnTimer) {
                t->OnTimer(t);
                return TRUE;
            }
        return FALSE;
    case WM_CLOSE:
        if (Dlg == FHandle) Close();
        return TRUE;
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(LParam);
        bool callHelp = true;
        DoHelp(HELP_CONTEXT, static_cast<LONG_PTR>(info->dwContextId), callHelp);
        return TRUE;
    }
    default: return FALSE;
    }
}

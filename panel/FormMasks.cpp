// Masked edits: an edit subclassed to keep the fixed field of an EditMask.
#include "panel/Forms.h"

#include <algorithm>
#include <memory>

#include "base/Text.h"

namespace {

// ---------------------------------------------------------------- masked edits

// What a masked edit shows, from inside its subclass.
std::wstring ShownText(HWND Edit) {
    // Goes through DefSubclassProc to skip MaskProc's own WM_GETTEXT, which turns blanks into
    // spaces; one extra slot holds the terminator, and the result is cut to the count returned.
    std::wstring s(static_cast<std::size_t>(DefSubclassProc(Edit, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(DefSubclassProc(Edit, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()))));
    return s;
}

std::wstring ClipboardText(HWND Owner) {
    std::wstring text;
    // Empty when the clipboard cannot be opened or holds no Unicode text.
    if (!OpenClipboard(Owner)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT))
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    CloseClipboard();
    return text;
}

LRESULT CALLBACK MaskProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR Id, DWORD_PTR Data) {
    // Data is the TEditMask that SetItemMask registered and keeps in FMasks.
    const TEditMask& mask = *reinterpret_cast<const TEditMask*>(Data);
    auto selection = [Wnd](std::size_t& From, std::size_t& To) {
        DWORD f = 0, t = 0;
        DefSubclassProc(Wnd, EM_GETSEL, reinterpret_cast<WPARAM>(&f), reinterpret_cast<LPARAM>(&t));
        From = f;
        To = t;
    };
    auto apply = [Wnd](const TEditMask::TEdit& Edit) {
        if (Edit.Refused) MessageBeep(0);
        // Text and caret are set beneath the subclass, so the shown text does not go through Shown
        // again; the message counts as handled.
        DefSubclassProc(Wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Edit.Shown.c_str()));
        DefSubclassProc(Wnd, EM_SETSEL, Edit.Caret, static_cast<LPARAM>(Edit.Caret));
        return 0;
    };
    std::size_t from = 0, to = 0;
    switch (Msg) {
    case WM_SETTEXT: {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(LParam);
        // Any text that is set is laid onto the picture: digits at places stay, and everything
        // else becomes the blank.
        const std::wstring shown = mask.Shown(text ? text : L"");
        return DefSubclassProc(Wnd, WM_SETTEXT, WParam, reinterpret_cast<LPARAM>(shown.c_str()));
    }
    case WM_GETTEXT: {
        // The field's text: what the mask shows as blank is a space.
        if (WParam == 0) return 0;
        const std::wstring text = mask.Text(ShownText(Wnd));
        const std::size_t n = std::min<std::size_t>(text.size(), WParam - 1);
        std::copy_n(text.data(), n, reinterpret_cast<wchar_t*>(LParam));
        reinterpret_cast<wchar_t*>(LParam)[n] = L'\0';
        return static_cast<LRESULT>(n);
    }
    case WM_CHAR:
        // Control characters are the edit's own shortcuts (copy, cut, paste,
        // undo), which come back here as messages.
        if (WParam != VK_BACK && WParam < L' ') break;
        selection(from, to);
        if (WParam == VK_BACK) return apply(mask.Backspace(ShownText(Wnd), from, to));
        return apply(mask.Type(ShownText(Wnd), from, to, static_cast<wchar_t>(WParam)));
    case WM_KEYDOWN:
        if (WParam != VK_DELETE) break;
        // A negative GetKeyState means Shift is held, so Shift+Delete works as cut.
        if (GetKeyState(VK_SHIFT) < 0) return SendMessageW(Wnd, WM_CUT, 0, 0);
        selection(from, to);
        return apply(mask.Delete(ShownText(Wnd), from, to));
    case WM_PASTE: selection(from, to); return apply(mask.Paste(ShownText(Wnd), from, to, ClipboardText(Wnd)));
    case WM_CUT:
    case WM_CLEAR:
        selection(from, to);
        // An empty selection cuts or clears nothing.
        if (to <= from) return 0;
        // The default copy puts the shown text, blanks included, on the clipboard before the
        // selection is cleared.
        if (Msg == WM_CUT) DefSubclassProc(Wnd, WM_COPY, 0, 0);
        return apply(mask.Delete(ShownText(Wnd), from, to));
    case WM_UNDO:
    case EM_UNDO:
        // The field has no earlier state worth going back to.
        return 0;
    // The subclass is removed as the window goes, and the message still reaches the default
    // procedure.
    case WM_NCDESTROY: RemoveWindowSubclass(Wnd, MaskProc, Id); break;
    default: break;
    }
    return DefSubclassProc(Wnd, Msg, WParam, LParam);
}

wchar_t LocaleSeparator(LCTYPE What, wchar_t Default) {
    wchar_t buf[8] = {};
    // The returned count includes the terminator, so more than 1 means at least one character;
    // only the first is used, otherwise the default stands.
    return GetLocaleInfoW(LOCALE_USER_DEFAULT, What, buf, 8) > 1 ? buf[0] : Default;
}

}  // namespace

void TForm::SetItemMask(int Id, const std::string& Mask) {
    HWND c = Item(Id);
    if (!c) return;
    auto mask = std::make_unique<TEditMask>(Cp1251ToWide(Mask), LocaleSeparator(LOCALE_SDATE, L'.'),
                                            LocaleSeparator(LOCALE_STIME, L':'));
    // The current text is read before subclassing and set again afterwards, so the new WM_SETTEXT
    // handler lays it onto the picture.
    const std::wstring text = WindowTextW(c);
    if (!SetWindowSubclass(c, MaskProc, 1, reinterpret_cast<DWORD_PTR>(mask.get())))
        throw Exception("The masked edit cannot be set up");
    SendMessageW(c, EM_LIMITTEXT, mask->Size(), 0);
    // The mask lives on the heap, so moving its owner into FMasks keeps the pointer given to the
    // subclass valid.
    FMasks.push_back(std::move(mask));
    SetWindowTextW(c, text.c_str());
}

// What the form layer's own units share and the rest of the panel has no use
// for; only the form layer's .cpp files include it.
#pragma once

#include <windows.h>

#include <string>

#include "panel/Forms.h"

// The program's module holds the templates, the form classes' icon and the
// buttons' glyphs: the template reader, the form window, its pages and the
// controls all load from it.
inline HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Class names compare without regard to case (windres writes a template's in
// upper case): the layout and the page control both look at them.
inline bool SameClass(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// What WM_INITDIALOG gets: the form whose window or page it is.
// The form window and its pages make it, the dialog procedure reads it.
struct TDialogInit {
    TForm* Form;
    const TFormTemplate* Template;
};

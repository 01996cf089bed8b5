// Code page 1251 text (records, files, literals) meeting the wide platform
// functions that put text on the screen.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

std::wstring Cp1251ToWide(std::string_view text);
// Characters that 1251 cannot hold become '?'.
std::string WideToCp1251(std::wstring_view text);

// A window's text (a caption, a control's text), whole; empty when the
// window has none or is no window.
std::wstring WindowTextW(HWND Wnd);
// The same in 1251.
std::string WindowText1251(HWND Wnd);

// MessageBoxW with 1251 text and caption.
int MessageBox1251(HWND owner, const std::string& text, const std::string& caption, UINT flags);

// The component object model's length-prefixed wide strings (BSTR), held in
// an owner like a handle.  Units that use it link the platform's automation
// library (oleaut32).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "base/Handles.h"

// SysFreeString, for a string made by SysAllocString... or handed out by an
// interface's call.
struct TBStrKind : TNullEmptyKind<BSTR> {
    static void Free(BSTR Text) { SysFreeString(Text); }
};
using TBStr = TOwner<TBStrKind>;

// A copy of Text (an empty owner when there is no memory for it).
inline TBStr NewBStr(const std::wstring& Text) {
    return TBStr(SysAllocStringLen(Text.data(), static_cast<UINT>(Text.size())));
}

// The whole of Text, to its stored length (a null string is empty).
inline std::wstring BStrText(BSTR Text) { return Text ? std::wstring(Text, SysStringLen(Text)) : std::wstring(); }

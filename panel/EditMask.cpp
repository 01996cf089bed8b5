/*
 * Turns a mask string into a fixed picture of literals and digit places, then carries out each
 * edit of the field (typing, backspace, delete, paste) as a pure function from the shown text and
 * selection to a new shown text and caret. Every edit starts from Shown, which lays any input onto
 * the picture, so a stale or foreign text cannot change the field's shape.
 */
#include "panel/EditMask.h"

#include <algorithm>

namespace {

bool IsDigit(wchar_t C) { return C >= L'0' && C <= L'9'; }

}  // namespace

TEditMask::TEditMask(std::wstring_view Mask, wchar_t DateSeparator, wchar_t TimeSeparator) {
    const std::size_t end = Mask.find(L';');
    const std::wstring_view picture = Mask.substr(0, end);
    if (end != std::wstring_view::npos) {
        // After the picture: whether the literals are saved, then the blank.
        const std::size_t blank = Mask.find(L';', end + 1);
        // The blank is read before the picture is built, because each place in FPicture is filled
        // with it; for "!99/99/00;1;_" it is '_'.
        if (blank != std::wstring_view::npos && blank + 1 < Mask.size()) FBlank = Mask[blank + 1];
    }
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const wchar_t c = picture[i];
        if (c == L'!') continue;
        const bool place = c == L'0' || c == L'9';
        wchar_t literal = c;
        // A trailing backslash with nothing after it stays a literal backslash.
        if (c == L'\\' && i + 1 < picture.size())
            literal = picture[++i];
        else if (c == L'/')
            literal = DateSeparator;
        else if (c == L':')
            literal = TimeSeparator;
        FPicture.push_back(place ? FBlank : literal);
        FPlaces.push_back(place);
    }
}

std::wstring TEditMask::Shown(std::wstring_view Text) const {
    std::wstring shown = FPicture;
    // A text shorter than the picture leaves the remaining places blank, and a non-digit at a
    // place, such as a space that Text wrote, also stays blank.
    for (std::size_t i = 0; i < shown.size() && i < Text.size(); ++i)
        if (FPlaces[i] && IsDigit(Text[i])) shown[i] = Text[i];
    return shown;
}

std::wstring TEditMask::Text(std::wstring_view ShownText) const {
    std::wstring text = Shown(ShownText);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (FPlaces[i] && !IsDigit(text[i])) text[i] = L' ';
    return text;
}

std::size_t TEditMask::NextPlace(std::size_t Pos) const {
    while (Pos < Size() && !FPlaces[Pos]) ++Pos;
    return Pos;
}

bool TEditMask::IsLiteral(wchar_t C) const {
    for (std::size_t i = 0; i < Size(); ++i)
        if (!FPlaces[i] && FPicture[i] == C) return true;
    return false;
}

std::wstring TEditMask::Cleared(std::wstring_view ShownText, std::size_t SelStart, std::size_t SelEnd) const {
    std::wstring shown = Shown(ShownText);
    for (std::size_t i = SelStart; i < SelEnd && i < Size(); ++i)
        if (FPlaces[i]) shown[i] = FBlank;
    return shown;
}

TEditMask::TEdit TEditMask::Type(std::wstring_view ShownText, std::size_t SelStart, std::size_t SelEnd,
                                 wchar_t Key) const {
    const std::size_t start = std::min(SelStart, Size());
    if (!IsDigit(Key)) {
        // Typing a whole date or time with its separators works as well.
        if (IsLiteral(Key)) return {Shown(ShownText), start, false};
        return {Shown(ShownText), start, true};
    }
    const std::size_t at = NextPlace(start);
    // No place remains at or after the caret, as when typing after the last digit: the field is
    // unchanged and the key is refused.
    if (at >= Size()) return {Shown(ShownText), start, true};
    std::wstring shown = Cleared(ShownText, SelStart, SelEnd);
    shown[at] = Key;
    // With "99/99/00" and the caret at 2, a digit lands at place 3 and the caret moves to 4.
    return {shown, NextPlace(at + 1), false};
}

TEditMask::TEdit TEditMask::Backspace(std::wstring_view ShownText, std::size_t SelStart, std::size_t SelEnd) const {
    const std::size_t start = std::min(SelStart, Size());
    if (SelEnd > SelStart) return {Cleared(ShownText, SelStart, SelEnd), start, false};
    std::size_t at = start;
    while (at > 0 && !FPlaces[at - 1]) --at;
    if (at == 0) return {Shown(ShownText), start, false};
    return {Cleared(ShownText, at - 1, at), at - 1, false};
}

TEditMask::TEdit TEditMask::Delete(std::wstring_view ShownText, std::size_t SelStart, std::size_t SelEnd) const {
    const std::size_t start = std::min(SelStart, Size());
    if (SelEnd > SelStart) return {Cleared(ShownText, SelStart, SelEnd), start, false};
    const std::size_t at = NextPlace(start);
    // When no place lies ahead, at equals Size() and Cleared clears nothing.
    return {Cleared(ShownText, at, at + 1), start, false};
}

TEditMask::TEdit TEditMask::Paste(std::wstring_view ShownText, std::size_t SelStart, std::size_t SelEnd,
                                  std::wstring_view Pasted) const {
    std::wstring shown = Cleared(ShownText, SelStart, SelEnd);
    std::size_t caret = std::min(SelStart, Size());
    for (wchar_t c : Pasted) {
        if (!IsDigit(c)) continue;
        const std::size_t at = NextPlace(caret);
        if (at >= Size()) break;
        shown[at] = c;
        // Pasting "12x34" at 0 into "99/99/00" fills places 0, 1, 3 and 4, skips the x, and leaves
        // the caret at 6.
        caret = NextPlace(at + 1);
    }
    return {shown, caret, false};
}

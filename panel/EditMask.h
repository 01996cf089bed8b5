// The text of a masked edit without the window: a field of fixed width whose
// places take one digit each and whose literal characters (the separators of
// a date or a time) stand where the mask puts them.  The form layer's masked
// edit (Forms.h, SetItemMask) keeps its text through this unit.  No platform
// call here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TEditMask {
public:
    // A mask as "!99/99/00;1;_": the picture, whether the literals are part
    // of the text, the character shown in an empty place.  In the picture 0
    // and 9 are digit places (required and optional alike here: a field with
    // an empty place is simply no valid date or time for its reader), "/" and
    // ":" stand for the date and time separators given, "\" makes the next
    // character a literal, "!" is accepted and has no effect on a field of
    // fixed places; every other character is a literal.  The text always
    // keeps its literals.
    TEditMask(std::wstring_view Mask, wchar_t DateSeparator, wchar_t TimeSeparator);

    std::size_t Size() const { return FPicture.size(); }
    bool IsPlace(std::size_t Pos) const { return Pos < FPlaces.size() && FPlaces[Pos]; }
    wchar_t Blank() const { return FBlank; }

    // What the field shows for a text: each place keeps the digit at its
    // position and is blank otherwise, the literals are the mask's own.
    std::wstring Shown(std::wstring_view Text) const;
    // The text of what the field shows: an empty place is a space.
    std::wstring Text(std::wstring_view Shown) const;

    // One edit of the shown text with the selection [SelStart, SelEnd).
    struct TEdit {
        std::wstring Shown;
        std::size_t Caret;
        bool Refused;  // the key has no place: the field stays, with a beep
    };
    // A typed character: a digit overwrites the next place at or after the
    // selection's start (an empty selection is the caret), which is cleared
    // first; a literal of the mask is passed over quietly; anything else is
    // refused.  The caret goes to the next place after the digit.
    TEdit Type(std::wstring_view Shown, std::size_t SelStart, std::size_t SelEnd, wchar_t Key) const;
    // Backspace clears the selection, or else the place before the caret.
    TEdit Backspace(std::wstring_view Shown, std::size_t SelStart, std::size_t SelEnd) const;
    // Delete clears the selection, or else the place at or after the caret;
    // nothing moves.
    TEdit Delete(std::wstring_view Shown, std::size_t SelStart, std::size_t SelEnd) const;
    // Pasted text: the selection is cleared, then its digits fill the places
    // from the selection's start on, as typed; its other characters are passed
    // over; digits beyond the last place are dropped.
    TEdit Paste(std::wstring_view Shown, std::size_t SelStart, std::size_t SelEnd, std::wstring_view Pasted) const;

private:
    std::wstring Cleared(std::wstring_view Shown, std::size_t SelStart, std::size_t SelEnd) const;
    std::size_t NextPlace(std::size_t Pos) const;  // Size() when none
    bool IsLiteral(wchar_t C) const;

    std::wstring FPicture;      // the literal at each position; places hold the blank
    std::vector<bool> FPlaces;  // true at the places
    wchar_t FBlank = L'_';
};

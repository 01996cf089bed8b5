// The masked edit's text without the window: what the date and time fields
// of the diagram show, and how typing, Backspace, Delete and pasting change it.
#include <gtest/gtest.h>

#include "panel/EditMask.h"

namespace {

const TEditMask DateMask(L"!99/99/00;1;_", L'.', L':');
const TEditMask TimeMask(L"!90:00;1;_", L'.', L':');

}  // namespace

TEST(EditMask, TheFieldShowsItsLiteralsAndBlanksAndReadsWithSpaces) {
    EXPECT_EQ(DateMask.Size(), 8u);
    EXPECT_EQ(DateMask.Shown(L"  .  .  "), L"__.__.__");
    EXPECT_EQ(DateMask.Shown(L"12/03/24"), L"12.03.24") << "the user's separator, whatever the text had";
    EXPECT_EQ(DateMask.Shown(L"1x.03"), L"1_.03.__");
    EXPECT_EQ(DateMask.Shown(L"12.03.2024"), L"12.03.20") << "the field's width";
    EXPECT_EQ(DateMask.Text(L"1_.03.24"), L"1 .03.24");
    EXPECT_EQ(TimeMask.Shown(L"14:35"), L"14:35");
    EXPECT_EQ(TimeMask.Text(L"__:__"), L"  :  ");
    EXPECT_EQ(TEditMask(L"!99/99/00;1;#", L'-', L':').Shown(L""), L"##-##-##");
}

TEST(EditMask, KeysOverwriteThePlacesAndLeaveTheLiterals) {
    enum TKey : wchar_t { Back = 8, Del = 127 };
    const struct {
        const wchar_t* shown;
        std::size_t from, to;
        wchar_t key;
        const wchar_t* after;
        std::size_t caret;
        bool refused;
    } cases[] = {
        {L"__.__.__", 0, 0, L'1', L"1_.__.__", 1, false},
        {L"1_.__.__", 1, 1, L'2', L"12.__.__", 3, false},  // on over the separator
        {L"12.03.24", 2, 2, L'9', L"12.93.24", 4, false},  // from a separator to the next place
        {L"12.03.24", 0, 8, L'7', L"7_.__.__", 1, false},  // the selection is cleared first
        {L"12.__.__", 3, 3, L'.', L"12.__.__", 3, false},  // a separator typed: passed over
        {L"12.__.__", 3, 3, L'a', L"12.__.__", 3, true},
        {L"12.03.24", 8, 8, L'5', L"12.03.24", 8, true},   // no place left
        {L"12.03.24", 3, 3, Back, L"1_.03.24", 1, false},  // back over the separator
        {L"12.03.24", 0, 0, Back, L"12.03.24", 0, false},
        {L"12.03.24", 1, 4, Back, L"1_._3.24", 1, false},
        {L"12.03.24", 2, 2, Del, L"12._3.24", 2, false},  // nothing moves
        {L"12.03.24", 8, 8, Del, L"12.03.24", 8, false},
        {L"12.03.24", 4, 8, Del, L"12.0_.__", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.shown, c.shown + 8) << " [" << c.from << "," << c.to
                                        << ") key " << static_cast<int>(c.key));
        const TEditMask::TEdit e = c.key == Back  ? DateMask.Backspace(c.shown, c.from, c.to)
                                   : c.key == Del ? DateMask.Delete(c.shown, c.from, c.to)
                                                  : DateMask.Type(c.shown, c.from, c.to, c.key);
        EXPECT_EQ(e.Shown, c.after);
        EXPECT_EQ(e.Caret, c.caret);
        EXPECT_EQ(e.Refused, c.refused);
    }
}

TEST(EditMask, PastedDigitsFillThePlacesInTurn) {
    EXPECT_EQ(DateMask.Paste(L"__.__.__", 0, 0, L"31.12.2024").Shown, L"31.12.20");
    const TEditMask::TEdit e = DateMask.Paste(L"12.03.__", 6, 6, L"x5");
    EXPECT_EQ(e.Shown, L"12.03.5_");
    EXPECT_EQ(e.Caret, 7u);
    EXPECT_EQ(TimeMask.Paste(L"14:35", 0, 5, L"9").Shown, L"9_:__");
}

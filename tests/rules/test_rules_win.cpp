// The user's regional settings come from the calling thread's locale.
#include <gtest/gtest.h>

#include <windows.h>

#include "UPS_RulesWin.h"

namespace {

class ThreadLocale : public testing::Test {
protected:
    void TearDown() override { SetThreadLocale(FSaved); }
    static void Use(LANGID language) { ASSERT_TRUE(SetThreadLocale(MAKELCID(language, SORT_DEFAULT))); }

private:
    LCID FSaved = GetThreadLocale();
};

TEST_F(ThreadLocale, SeparatorAndLongTimeOfTheThreadLocale) {
    TStatusRec s{};
    s.FCharge = 85;
    s.FBattTime = 750.0 / 86400;   // 12 minutes 30 seconds

    struct { LANGID language; const char* sep; const char* text; } cases[] = {
        {MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), ",", "85,0 0:12:30"},
        {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), ".", "85.0 12:12:30 AM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Use(c.language);
        const TUserLocale locale = GetUserLocale();
        EXPECT_EQ(locale.DecimalSeparator, c.sep);
        EXPECT_EQ(ExpandMacros("$CHARGE $ACFTIME", true, s, locale), c.text);
    }
}

}  // namespace

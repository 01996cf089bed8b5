// The user's regional settings come from the calling thread's locale.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "monitor/UPS_RulesWin.h"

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
    s.FBattTime = 750.0 / 86400;  // 12 minutes 30 seconds

    // Versions of the locale data differ in the leading zero of the Russian hour.
    struct {
        LANGID language;
        const char* sep;
        const char* text;
        const char* alt;
    } cases[] = {
        {MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), ",", "85,0 0:12:30", "85,0 00:12:30"},
        {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), ".", "85.0 12:12:30 AM", "85.0 12:12:30 AM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Use(c.language);
        const TUserLocale locale = GetUserLocale();
        EXPECT_EQ(locale.DecimalSeparator, c.sep);
        const std::string text = ExpandMacros("$CHARGE $ACFTIME", true, s, locale);
        EXPECT_TRUE(text == c.text || text == c.alt) << text;
    }
}

}  // namespace

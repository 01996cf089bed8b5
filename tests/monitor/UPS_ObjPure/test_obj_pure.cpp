// The platform-free part of the monitor object.
#include <gtest/gtest.h>

#include <string>

#include "base/SysUtils.h"
#include "monitor/UPS_ObjPure.h"

TEST(DevLogText, PrintableBytesPassAndEveryOtherRunIsBracketed) {
    struct Case {
        std::string text, expected;
    };
    // Only a carriage return at the very end passes bare; an earlier one joins the bracketed run,
    // so "A\r\n\r" gives "A[$0D0A]\r". Bytes from 0x7F up are bracketed, so one code-page-1251
    // letter becomes one bracketed byte.
    const Case cases[] = {
        {std::string("A\x01\x02"
                     "B\r"),
         "A[$0102]B\r"},
        {std::string("A\r\n\r"), "A[$0D0A]\r"},
        {std::string("A\x01"), "A[$01]"},
        {std::string("\x7F~ \x80\xFF"), "[$7F]~ [$80FF]"},
        {std::string("\r\r"), "[$0D]\r"},
        {std::string("\r"), "\r"},
        {std::string("x\x00y", 3), "x[$00]y"},
        {std::string("#!Perform command (0):\r"), "#!Perform command (0):\r"},
        {std::string("Б"), "[$C1]"},  // code page 1251 letters are bytes above 127
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeDevLogText(c.text), c.expected) << c.expected;
}

TEST(Settings, PeriodsAreRaisedToTheirBoundsAndRangesChecked) {
    // RaisePeriod lifts a value below its bound up to that bound, so 100 against MinPollInterval
    // gives 500, while a value already above its bound, like 501, is kept.
    EXPECT_EQ(RaisePeriod(100, MinPollInterval), 500u);
    EXPECT_EQ(RaisePeriod(10, MinStatInterval), 1000u);
    EXPECT_EQ(RaisePeriod(0, MinSignalCheckInterval), 100u);
    EXPECT_EQ(RaisePeriod(501, MinFailInterval), 501u);

    // SettingCardinal accepts 0 through 2147483647 and throws ERangeError for negatives;
    // SettingWord accepts only 0 through 65535.
    EXPECT_EQ(SettingCardinal(0), 0u);
    EXPECT_EQ(SettingCardinal(2147483647), 2147483647u);
    EXPECT_THROW(SettingCardinal(-5), ERangeError);
    EXPECT_EQ(SettingWord(65535), 65535u);
    EXPECT_THROW(SettingWord(70000), ERangeError);
    EXPECT_THROW(SettingWord(-1), ERangeError);
}

TEST(Text, TrimLeftAndFileName) {
    EXPECT_EQ(TrimLeftBlanks("  a b "), "a b ");
    // The name is what follows the last backslash or drive colon, so a path ending in a backslash
    // yields an empty name.
    EXPECT_EQ(ExtractFileName("C:\\x\\y\\Events.ups"), "Events.ups");
    EXPECT_EQ(ExtractFileName("D:log.ups"), "log.ups");
    EXPECT_EQ(ExtractFileName("plain.ups"), "plain.ups");
    EXPECT_EQ(ExtractFileName("dir\\"), "");
}

TEST(FatalBox, TextQuotesTheMessageAndUsesTwoBareCarriageReturns) {
    EXPECT_EQ(FatalErrorText("Range check error"),
              "Произошла фатальная ошибка: \"Range check error\"\r\rДальнейшая работа программы невозможна.");
}

#include <gtest/gtest.h>

#include <cstdint>

#include "base/SysUtils.h"

TEST(Checked, ArithmeticStopsInsteadOfWrapping) {
    EXPECT_THROW(CheckedAdd<uint32_t>(0xFFFFFFFFu, 1u), EIntOverflow);
    EXPECT_EQ(CheckedAdd<uint32_t>(0xFFFFFFFEu, 1u), 0xFFFFFFFFu);
    EXPECT_THROW(CheckedSub<uint16_t>(0, 1), EIntOverflow);
    EXPECT_THROW(CheckedCast<uint16_t>(70000), ERangeError);
    EXPECT_THROW(CheckedCast<uint16_t>(-1), ERangeError);
    EXPECT_EQ(CheckedCast<uint16_t>(65535), 65535);
    EXPECT_THROW(CheckedIndex(3, 3), ERangeError);
    EXPECT_THROW(CheckedIndex(-1, 3), ERangeError);
    EXPECT_EQ(CheckedIndex(2, 3), 2u);
}

TEST(Strings, TrimAndUpperCase) {
    EXPECT_EQ(Trim(" \t\r\n\x01 ups2 \x1F\x7F"), "ups2 \x1F\x7F");  // DEL is above the blank
    EXPECT_EQ(Trim("\xC0\xE1\xE2 "), "\xC0\xE1\xE2");              // 1251 letters are kept
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(UpperCaseAscii("ab-zZ09\xE0\xFF"), "AB-ZZ09\xE0\xFF");
}

/*
 * Checks the checked arithmetic and small string helpers: overflowing or out-of-range values throw
 * instead of wrapping, Trim removes bytes at or below the blank from both ends, upper-casing
 * touches only ASCII letters, and hex digits and hex text are read and written in both character
 * widths.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/SysUtils.h"

TEST(Checked, ArithmeticStopsInsteadOfWrapping) {
    // 0xFFFFFFFF + 1 would wrap to 0 and throws; 0xFFFFFFFE + 1 lands exactly on the maximum and
    // passes.
    EXPECT_THROW(CheckedAdd<uint32_t>(0xFFFFFFFFu, 1u), EIntOverflow);
    EXPECT_EQ(CheckedAdd<uint32_t>(0xFFFFFFFEu, 1u), 0xFFFFFFFFu);
    EXPECT_THROW(CheckedSub<uint16_t>(0, 1), EIntOverflow);
    // 70000 is above 65535 and -1 is below zero, so both fall outside uint16_t; 65535 itself is
    // the largest value accepted.
    EXPECT_THROW(CheckedCast<uint16_t>(70000), ERangeError);
    EXPECT_THROW(CheckedCast<uint16_t>(-1), ERangeError);
    EXPECT_EQ(CheckedCast<uint16_t>(65535), 65535);
    // CheckedIndex takes an index and a count: 3 of 3 is one past the end, -1 is negative, and a
    // valid index comes back unsigned.
    EXPECT_THROW(CheckedIndex(3, 3), ERangeError);
    EXPECT_THROW(CheckedIndex(-1, 3), ERangeError);
    EXPECT_EQ(CheckedIndex(2, 3), 2u);
}

TEST(Strings, TrimAndUpperCase) {
    EXPECT_EQ(Trim(" \t\r\n\x01 ups2 \x1F\x7F"), "ups2 \x1F\x7F");  // DEL is above the blank
    EXPECT_EQ(Trim("\xC0\xE1\xE2 "), "\xC0\xE1\xE2");               // 1251 letters are kept
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim(" \t ups2 \r\n"), "ups2");
    // Only a to z are raised; bytes of the upper half stay as they are.
    EXPECT_EQ(UpperCaseAscii("ab-zZ09\xE0\xFF"), "AB-ZZ09\xE0\xFF");
    EXPECT_EQ(UpperCaseAscii("\\\\?\\hid#Vid_1A86"), "\\\\?\\HID#VID_1A86");
}

TEST(Hex, DigitsOfEitherCaseInBytesAndWideUnits) {
    const struct {
        int c, value;
    } cases[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'f', 15}, {'F', 15}, {'G', -1}, {'g', -1},
                 {'@', -1}, {'`', -1}, {'/', -1}, {':', -1}, {' ', -1}, {0, -1}};
    for (const auto& c : cases) {
        // Each case is tried as a narrow char and as a wide unit; the neighbours of the digit and
        // letter ranges, such as '/', ':', '@' and '`', must give -1.
        EXPECT_EQ(HexDigit(static_cast<char>(c.c)), c.value) << c.c;
        EXPECT_EQ(HexDigit(static_cast<wchar_t>(c.c)), c.value) << c.c;
    }
    // Bytes of the upper half (1251 letters) and wide units whose low byte is a digit are none.
    EXPECT_EQ(HexDigit('\xC1'), -1);
    EXPECT_EQ(HexDigit(static_cast<wchar_t>(0x0441)), -1);
    EXPECT_EQ(HexDigit(static_cast<wchar_t>(0x0130)), -1);
}

TEST(HexText, UpperCasePairsWithoutSeparators) {
    const uint8_t b[] = {0x01, 0xAB, 0x00, 0xFF, 0x5c};
    // HexText reads only the given count of bytes, so the first call stops after two and a count
    // of zero gives an empty string.
    EXPECT_EQ(HexText(b, 2), "01AB");
    EXPECT_EQ(HexText(b, 5), "01AB00FF5C");
    EXPECT_EQ(HexText(b, 0), "");
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    // All 256 byte values come out as two digits each, every pair parses back to its index, and no
    // lower-case letter appears.
    const std::string s = HexText(all.data(), all.size());
    ASSERT_EQ(s.size(), 512u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(std::stoi(s.substr(i * 2, 2), nullptr, 16), i);
    EXPECT_EQ(s.find_first_of("abcdef"), std::string::npos);
}

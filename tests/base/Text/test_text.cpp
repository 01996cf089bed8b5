/*
 * Checks conversion between code page 1251 text and wide strings: embedded nulls survive,
 * characters outside the code page become '?', and a path turned narrow gets '?' rather than a
 * similar-looking letter.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Text.h"

namespace {

TEST(Text, Cp1251AndWideMeet) {
    EXPECT_EQ(Cp1251ToWide("Ошибка связи"), L"Ошибка связи");
    EXPECT_EQ(WideToCp1251(L"Ошибка связи"), "Ошибка связи");
    EXPECT_EQ(Cp1251ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(WideToCp1251(L"x\u4E2Dy"), "x?y");  // not in the code page
    EXPECT_EQ(Cp1251ToWide(""), L"");
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    // Every byte from 1 to 255 survives the round trip with its length unchanged.
    EXPECT_EQ(WideToCp1251(Cp1251ToWide(all)).size(), all.size());
}

TEST(Text, APathFromThePlatformGetsNoLookAlikeLetters) {
    const struct {
        const wchar_t* path;
        const char* expected;
    } cases[] = {
        {L"C:\\ProgramData\\Ravek\\Тест\\", "C:\\ProgramData\\Ravek\\Тест\\"},
        {L"\\\\?\\C:\\Папка\\Pulvik.exe", "\\\\?\\C:\\Папка\\Pulvik.exe"},
        {L"C:\\Users\\Jos\u00e9\\caf\u00e9.txt", "C:\\Users\\Jos?\\caf?.txt"},
        {L"C:\\\u4E2D\\x", "C:\\?\\x"},
    };
    for (const auto& c : cases) EXPECT_EQ(WidePathToCp1251(c.path), c.expected);
}

}  // namespace

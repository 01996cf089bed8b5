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
    EXPECT_EQ(WideToCp1251(Cp1251ToWide(all)).size(), all.size());
}

}  // namespace

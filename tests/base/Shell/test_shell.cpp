#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/Shell.h"
#include "base/Text.h"

namespace {

TEST(Shell, OpensAProgramWithCyrillicParameters) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring file = std::wstring(temp) + L"Из оболочки " + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(file.c_str());
    // The command interpreter makes the file its parameters name.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecute1251(nullptr, "cmd.exe", "/c echo x> \"" + WideToCp1251(file) + "\"", SW_HIDE));
    EXPECT_GT(result, 32);
    bool made = false;
    for (int i = 0; i < 300 && !made; ++i) {
        made = GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!made) Sleep(100);
    }
    EXPECT_TRUE(made);
    // The interpreter may still hold it for a moment.
    for (int i = 0; i < 50 && !DeleteFileW(file.c_str()); ++i) Sleep(100);
}

}  // namespace

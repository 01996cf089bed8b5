#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/DateText.h"
#include "base/DateTime.h"
#include "base/IniFiles.h"
#include "base/Text.h"

namespace {

class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        path = std::string(dir) + "pvbase_test_" + std::to_string(GetCurrentProcessId()) + ".ini";
        DeleteFileA(path.c_str());
    }
    void TearDown() override { DeleteFileA(path.c_str()); }
    std::string FileText() const {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    std::string path;
};

TEST_F(IniFile, IntegersBooleansAndDefaults) {
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Main", "Interval", 2500), 2500);  // no file yet
    EXPECT_TRUE(ini.ReadBool("Main", "ShowTerminal", true));
    EXPECT_EQ(ini.ReadString("Main", "Device", "none"), "none");

    ini.WriteInteger("Main", "Interval", -100);
    ini.WriteBool("Main", "On", true);
    ini.WriteBool("Main", "Off", false);
    ini.WriteString("Main", "Device", "\\\\?\\hid#vid_0001 Устройство");
    const std::string text = FileText();
    EXPECT_NE(text.find("Interval=-100"), std::string::npos) << text;
    EXPECT_NE(text.find("On=1"), std::string::npos) << text;
    EXPECT_NE(text.find("Off=0"), std::string::npos) << text;

    TIniFile again(path);
    EXPECT_EQ(again.ReadInteger("Main", "Interval", 0), -100);
    EXPECT_TRUE(again.ReadBool("Main", "On", false));
    EXPECT_FALSE(again.ReadBool("Main", "Off", true));
    EXPECT_EQ(again.ReadString("Main", "Device", ""), "\\\\?\\hid#vid_0001 Устройство");
    EXPECT_EQ(again.ReadInteger("Main", "Missing", 77), 77);
    EXPECT_EQ(again.ReadInteger("Other", "Interval", 77), 77);

    struct Case {
        const char* text;
        int value;  // read with default 9
    };
    const Case cases[] = {{"42", 42},
                          {" 42 ", 42},
                          {"+7", 7},
                          {"0", 0},
                          {"2147483647", 2147483647},
                          {"-2147483648", -2147483647 - 1},
                          {"2147483648", 9},
                          {"12abc", 9},
                          {"abc", 9},
                          {"", 9},
                          {"-", 9},
                          {"1.5", 9},
                          {"$10", 9},
                          {"99999999999999999999", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        again.WriteString("Values", "Key", c.text);
        EXPECT_EQ(again.ReadInteger("Values", "Key", 9), c.value);
    }
    again.WriteString("Values", "Flag", "2");
    EXPECT_TRUE(again.ReadBool("Values", "Flag", false));
    again.WriteString("Values", "Flag", "yes");
    EXPECT_FALSE(again.ReadBool("Values", "Flag", false));
    EXPECT_TRUE(again.ReadBool("Values", "Flag", true));
}

TEST_F(IniFile, LongValuesComeBackWhole) {
    TIniFile ini(path);
    const std::string longValue(5000, 'x');
    ini.WriteString("Main", "Long", longValue);
    EXPECT_EQ(ini.ReadString("Main", "Long", ""), longValue);
}

TEST_F(IniFile, FailedWriteRaisesWithTheFileName) {
    const std::string bad = "C:\\pvbase no such folder\\sub\\Pulvik.ini";
    TIniFile ini(bad);
    try {
        ini.WriteInteger("Main", "Interval", 1);
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + bad);
    }
    EXPECT_THROW(ini.WriteBool("Main", "On", true), EIniFileException);

    // A folder in the file's place.
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    TIniFile folder(path);
    EXPECT_THROW(folder.WriteString("Main", "B", "2"), EIniFileException);
    RemoveDirectoryA(path.c_str());
}

TEST_F(IniFile, ACyrillicFileNameHoldsValuesByteForByte) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring wide = std::wstring(temp) + L"Настройки " + std::to_wstring(GetCurrentProcessId()) + L".ini";
    const std::string name = WideToCp1251(wide);
    {
        TIniFile ini(name);
        ini.WriteString("Main", "DevLog", "Журнал устройства.txt");
        EXPECT_EQ(ini.ReadString("Main", "DevLog", ""), "Журнал устройства.txt");
    }
    // The file under its Cyrillic name, the value's 1251 bytes in it as they are.
    HANDLE f = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char bytes[256] = {};
    DWORD n = 0;
    ReadFile(f, bytes, sizeof bytes, &n, nullptr);
    CloseHandle(f);
    DeleteFileW(wide.c_str());
    EXPECT_NE(std::string(bytes, n).find("DevLog=Журнал устройства.txt"), std::string::npos) << std::string(bytes, n);
}

TEST_F(IniFile, DatesAndTimesInTheUsersFormats) {
    TIniFile ini(path);
    const double when = EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 0);
    ini.WriteDateTime("Diagramm", "Stamp", when);
    ini.WriteDate("Diagramm", "BeginDate", when);
    ini.WriteTime("Diagramm", "BeginTime", when);
    ini.WriteDateTime("Diagramm", "Midnight", EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("Diagramm", "Stamp", 0), when);
    EXPECT_DOUBLE_EQ(ini.ReadDate("Diagramm", "BeginDate", 0), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(ini.ReadTime("Diagramm", "BeginTime", 0), EncodeTime(13, 4, 5, 0));
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("Diagramm", "Midnight", 0), EncodeDate(2024, 3, 5));
    EXPECT_EQ(ini.ReadString("Diagramm", "Midnight", ""), DateToStr(EncodeDate(2024, 3, 5)));
    EXPECT_EQ(ini.ReadString("Diagramm", "Stamp", ""), DateToStr(when) + " " + TimeToStr(when));

    ini.WriteString("Diagramm", "Bad", "not a date");
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("Diagramm", "Bad", 12.5), 12.5);
    EXPECT_DOUBLE_EQ(ini.ReadDate("Diagramm", "Bad", 12.5), 12.5);
    EXPECT_DOUBLE_EQ(ini.ReadTime("Diagramm", "Missing", 0.25), 0.25);
}

}  // namespace

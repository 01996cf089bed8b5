// Paths held in 1251 meet the wide file, registry and process calls: the
// names below are Cyrillic whatever the code page the tests run in (here not
// 1251), so the narrow calls would have named other files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "base/Text.h"

namespace {

std::wstring TempFolder() {
    wchar_t buf[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, buf);
    return buf;
}

std::vector<std::string> Names(const std::string& Pattern) {
    std::vector<std::string> names;
    for (const TFoundFile& f : FindFiles1251(Pattern))
        if (f.Name != "." && f.Name != "..") names.push_back(f.Name);
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of its own under the temporary folder, made and removed with the
// wide calls alone, so that what the tests see is not of their own making.
struct Folder : ::testing::Test {
    std::wstring wide = TempFolder() + L"Папка пути " + std::to_wstring(GetCurrentProcessId()) + L"\\";
    std::string path = WideToCp1251(wide);
    void SetUp() override { ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr)); }
    void TearDown() override {
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW((wide + L"*").c_str(), &fd);
        if (find != INVALID_HANDLE_VALUE) {
            do DeleteFileW((wide + fd.cFileName).c_str());
            while (FindNextFileW(find, &fd));
            FindClose(find);
        }
        RemoveDirectoryW(wide.c_str());
    }
    bool ThereW(const std::wstring& name) const {
        return GetFileAttributesW((wide + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    void MakeW(const std::wstring& name, const char* bytes) const {
        HANDLE h = CreateFileW((wide + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD n = 0;
        WriteFile(h, bytes, static_cast<DWORD>(strlen(bytes)), &n, nullptr);
        CloseHandle(h);
    }
};

TEST_F(Folder, FilesAndFoldersGoByTheirCyrillicNames) {
    EXPECT_TRUE(GetFileAttributes1251(path) & FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(CreateDirectory1251(path + "Вложенная"));
    EXPECT_TRUE(ThereW(L"Вложенная"));
    ASSERT_TRUE(RemoveDirectoryW((wide + L"Вложенная").c_str()));

    HANDLE h = CreateFile1251(path + "Журнал.txt", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(ThereW(L"Журнал.txt"));
    EXPECT_EQ(Names(path + "*"), std::vector<std::string>{"Журнал.txt"});

    ASSERT_TRUE(MoveFile1251(path + "Журнал.txt", path + "Журнал.txt.bad1", MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(Names(path + "*"), std::vector<std::string>{"Журнал.txt.bad1"});
    EXPECT_EQ(GetFileAttributes1251(path + "Журнал.txt"), INVALID_FILE_ATTRIBUTES);

    // "." and ".." resolve against the Cyrillic names, and the text of a path
    // compares regardless of case in Cyrillic too.
    const std::string folderName = WideToCp1251(L"Папка пути " + std::to_wstring(GetCurrentProcessId()));
    EXPECT_EQ(GetFullPathName1251(path + "..\\" + folderName + "\\.\\Журнал.txt.bad1"), path + "Журнал.txt.bad1");
    EXPECT_TRUE(SamePathText1251(path + "ЖУРНАЛ.TXT.BAD1", path + "журнал.txt.bad1"));
    EXPECT_FALSE(SamePathText1251(path + "Журнал1", path + "Журнал2"));

    ASSERT_TRUE(DeleteFile1251(path + "Журнал.txt.bad1"));
    EXPECT_TRUE(Names(path + "*").empty());
}

TEST_F(Folder, ANameThatCp1251CannotHoldReachesNoLookAlikeFile) {
    MakeW(L"caf\u00e9.txt", "accented");
    MakeW(L"cafe.txt", "plain");
    // The platform's best fit would give "cafe.txt" twice, and the first would
    // open the other file.
    EXPECT_EQ(Names(path + "*"), (std::vector<std::string>{"caf?.txt", "cafe.txt"}));
    EXPECT_EQ(CreateFile1251(path + "caf?.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileAttributes1251(path + "caf?.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFile1251(path + "caf?.txt"));
    EXPECT_TRUE(ThereW(L"caf\u00e9.txt"));
    EXPECT_TRUE(ThereW(L"cafe.txt"));
}

TEST_F(Folder, AProcessGetsItsCyrillicCommandLineWhole) {
    // The command interpreter makes a file named in its command line.
    std::string cmd = "cmd.exe /c echo x> \"" + path + "Из процесса.txt\"";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcess1251(cmd, CREATE_NO_WINDOW, pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_TRUE(ThereW(L"Из процесса.txt"));
}

TEST(Registry, ValuesWithCyrillicNamesAndDataAreStoredAsWritten) {
    const std::wstring keyName = L"Software\\RavekPathsTest" + std::to_wstring(GetCurrentProcessId());
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const std::string data = "\"C:\\Папка\\Pulvik.exe\" /Suffix:\"Тест\"";
    EXPECT_EQ(RegSetString1251(key, "Pulvik_Тест", data), ERROR_SUCCESS);
    EXPECT_TRUE(RegValueExists1251(key, "Pulvik_Тест"));
    EXPECT_FALSE(RegValueExists1251(key, "Pulvik_Тес"));

    wchar_t stored[256] = {};
    DWORD type = 0, size = sizeof stored;
    ASSERT_EQ(RegQueryValueExW(key, L"Pulvik_Тест", nullptr, &type, reinterpret_cast<BYTE*>(stored), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(stored), L"\"C:\\Папка\\Pulvik.exe\" /Suffix:\"Тест\"");
    EXPECT_EQ(size, (std::wstring(stored).size() + 1) * sizeof(wchar_t));

    EXPECT_EQ(RegDeleteValue1251(key, "Pulvik_Тест"), ERROR_SUCCESS);
    EXPECT_FALSE(RegValueExists1251(key, "Pulvik_Тест"));
    RegCloseKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, keyName.c_str());
}

}  // namespace

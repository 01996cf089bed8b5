#include <gtest/gtest.h>

#include <aclapi.h>

#include <string>
#include <vector>

#include "shared/UPS_Proc.h"
#include "tests/common/AccessList.h"

namespace {
std::string OwnFolder() {
    char name[MAX_PATH];
    std::string s(name, GetModuleFileNameA(nullptr, name, MAX_PATH));
    return s.substr(0, s.rfind('\\') + 1);
}

bool ShellLoads() {
    HMODULE h = LoadLibraryA("shell32.dll");
    if (h) FreeLibrary(h);
    return h != nullptr;
}
}  // namespace

// Run twice by ctest: once as it is, once with the shell library disabled.
TEST(DataPath, CommonFolderOrOwnFolder) {
    const bool shellDisabled = GetEnvironmentVariableA("UPS_NO_SHELL", nullptr, 0) > 0;
    ASSERT_EQ(ShellLoads(), !shellDisabled);
    if (!shellDisabled) {
        EXPECT_EQ(GetDataPath(nullptr, ""), "C:\\ProgramData\\Ravek\\");
        EXPECT_EQ(GetDataPath(nullptr, "ups2"), "C:\\ProgramData\\Ravek\\ups2\\");
    } else {
        EXPECT_EQ(GetDataPath(nullptr, ""), OwnFolder());
        EXPECT_EQ(GetDataPath(nullptr, "ups2"), OwnFolder() + "ups2\\");
    }
}

TEST(Switches, OwnCommandLine) {
    std::string value = "stale";
    EXPECT_FALSE(FindSwitch("/Suffix", value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(GetSwitchValue("/Suffix", "dflt"), "dflt");
    // ctest starts every test program with --gtest_brief=1.
    if (std::string(GetCommandLineA()).find("--gtest_brief=1") != std::string::npos) {
        EXPECT_EQ(GetSwitchValue("--GTEST_BRIEF", ""), "1");
    }
}

TEST(FileAccess, TheUserTheAdministratorsAndTheSystemMayChangeTheDataOthersOnlyRead) {
    // The list asked for, entry by entry: it is all there is.
    constexpr DWORD read = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    constexpr BYTE down = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    TOwnAccess asked(FILE_ALL_ACCESS, read, down);
    ASSERT_TRUE(asked.Valid());
    const TReadList list = ListOf(asked.Descriptor(), asked.Acl());
    EXPECT_TRUE(list.isProtected) << "nothing inherited from the folder above";
    EXPECT_EQ(list.allowed, (std::vector<TAllowed>{{"user", FILE_ALL_ACCESS, down},
                                                   {"BA", FILE_ALL_ACCESS, down},
                                                   {"SY", FILE_ALL_ACCESS, down},
                                                   {"BU", read, down}}));

    // What the platform keeps of it on a folder and a file that Everyone
    // could write, and on a file made in the folder afterwards.
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    const std::string folder = std::string(tmp) + "upsaccess" + std::to_string(GetCurrentProcessId());
    const std::string file = folder + "\\Events.ups", later = folder + "\\Cmds.ups";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    struct Cleanup {
        std::string folder, file, later;
        ~Cleanup() {
            DeleteFileA(file.c_str());
            DeleteFileA(later.c_str());
            RemoveDirectoryA(folder.c_str());
        }
    } cleanup{folder, file, later};
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    ASSERT_TRUE(OpenToEveryone(folder));
    ASSERT_TRUE(OpenToEveryone(file));
    ASSERT_EQ(OnlyOwnersWrite(ListOfFile(file)), "WD may write") << "the fixture shows the open file";

    EXPECT_TRUE(SetFileFullAccess(folder));
    EXPECT_TRUE(SetFileFullAccess(file));
    EXPECT_EQ(OnlyOwnersWrite(ListOfFile(folder)), "");
    EXPECT_EQ(OnlyOwnersWrite(ListOfFile(file)), "");
    h = CreateFileA(later.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(OnlyOwnersWrite(ListOfFile(later)), "");
}

TEST(FileAccess, WhatCannotBeSetIsReported) {
    EXPECT_FALSE(SetFileFullAccess("C:\\no such folder\\missing.ups"));
    EXPECT_FALSE(SetFileFullAccess(""));
    EXPECT_FALSE(SetFileFullAccess("x"));
}

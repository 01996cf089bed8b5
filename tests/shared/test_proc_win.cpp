#include <gtest/gtest.h>

#include <aclapi.h>

#include <string>

#include "UPS_Proc.h"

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

namespace {
PSID Everyone() {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID sid = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid);
    return sid;
}

// The mask and flags of Everyone's allowed entry; false when there is none.
bool EveryoneEntry(const std::string& path, DWORD& mask, BYTE& flags) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &sd) != ERROR_SUCCESS)
        return false;
    PSID everyone = Everyone();
    bool found = false;
    for (DWORD i = 0; dacl && i < dacl->AceCount && !found; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            EqualSid(&ace->SidStart, everyone)) {
            mask = ace->Mask;
            flags = ace->Header.AceFlags;
            found = true;
        }
    }
    FreeSid(everyone);
    LocalFree(sd);
    return found;
}

// Whether the platform keeps an access list as written: an inheritable
// read-only entry for Everyone is written and read back.  (Wine maps lists
// onto the Unix mode bits and loses the entry's flags.)
bool KeepsAccessLists(const std::string& folder) {
    PSID everyone = Everyone();
    EXPLICIT_ACCESS_A access{};
    access.grfAccessPermissions = FILE_GENERIC_READ;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    BuildTrusteeWithSidA(&access.Trustee, everyone);
    PACL acl = nullptr;
    bool kept = false;
    if (SetEntriesInAclA(1, &access, nullptr, &acl) == ERROR_SUCCESS &&
        SetNamedSecurityInfoA(const_cast<char*>(folder.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, acl, nullptr) == ERROR_SUCCESS) {
        DWORD mask = 0;
        BYTE flags = 0;
        kept = EveryoneEntry(folder, mask, flags) && (flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) &&
               (mask & FILE_WRITE_DATA) == 0;
    }
    if (acl) LocalFree(acl);
    FreeSid(everyone);
    return kept;
}
}  // namespace

TEST(FileAccess, EveryoneGetsFullAccess) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    const std::string folder = std::string(tmp) + "upsaccess" + std::to_string(GetCurrentProcessId());
    const std::string file = folder + "\\Events.ups";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    struct Cleanup {
        std::string folder, file;
        ~Cleanup() {
            DeleteFileA(file.c_str());
            RemoveDirectoryA(folder.c_str());
        }
    } cleanup{folder, file};

    DWORD volumeFlags = 0;
    if (!GetVolumeInformationA(folder.substr(0, 3).c_str(), nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0) ||
        !(volumeFlags & FS_PERSISTENT_ACLS) || !KeepsAccessLists(folder))
        GTEST_SKIP() << "this platform keeps no access lists as written: nothing to observe";

    // The folder now lets Everyone only read; the grant widens that to full
    // access (Wine keeps it without the rights over the access list itself),
    // passed on to what is created inside later.
    constexpr DWORD readWriteDelete = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    SetFileFullAccess(folder);
    DWORD mask = 0;
    BYTE flags = 0;
    ASSERT_TRUE(EveryoneEntry(folder, mask, flags));
    EXPECT_EQ(mask & readWriteDelete, readWriteDelete);
    EXPECT_EQ(flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);

    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    SetFileFullAccess(file);
    ASSERT_TRUE(EveryoneEntry(file, mask, flags));
    EXPECT_EQ(mask & readWriteDelete, readWriteDelete);
}

TEST(FileAccess, FailuresAreSilent) {
    SetFileFullAccess("C:\\no such folder\\missing.ups");
    SetFileFullAccess("");
    SetFileFullAccess("x");
}

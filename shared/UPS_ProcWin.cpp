// The platform side of the data folder, file access and switches.
#include <aclapi.h>

#include "base/Handles.h"
#include "base/Paths.h"
#include "base/SysUtils.h"
#include "base/Text.h"
#include "shared/UPS_Access.h"
#include "shared/UPS_Proc.h"

namespace {
constexpr int CommonAppDataFolder = 0x23;  // CSIDL_COMMON_APPDATA
using TSHGetSpecialFolderPathW = BOOL(WINAPI*)(HWND, LPWSTR, int, BOOL);

// The common application-data folder + "Ravek\", or empty when the shell
// library, its entry point or its call fails.
std::string CommonDataFolder(HWND OwnerWindow) {
    HMODULE shell = LoadLibraryA("shell32.dll");
    // Any handle value up to 32, null included, counts as a failed load.
    if (reinterpret_cast<uintptr_t>(shell) <= 32) return std::string();
    const TLibrary library(shell);
    std::string path;
    auto getPath = reinterpret_cast<TSHGetSpecialFolderPathW>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetSpecialFolderPathW")));
    wchar_t buf[MAX_PATH] = {};
    // TRUE asks the shell to create only the common folder; the "Ravek\" folder below it is not
    // created here. The wide path is turned into 1251 text.
    if (getPath && getPath(OwnerWindow, buf, CommonAppDataFolder, TRUE)) path = WidePathToCp1251(buf) + "\\Ravek\\";
    return path;
}
}  // namespace

std::string GetDataPath(HWND OwnerWindow, const std::string& Suffix) {
    std::string path = CommonDataFolder(OwnerWindow);
    if (path.empty()) path = ProgramFolder();
    // With Suffix "Test" the path ends in "Ravek\Test\".
    if (!Suffix.empty()) path += Suffix + "\\";
    return path;
}

bool SetFileFullAccess(const std::string& Path) {
    // The first three characters are taken as the volume's root, such as "C:\".
    const std::wstring root = Cp1251ToWide(Path.substr(0, 3));
    DWORD flags = 0;
    if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return false;
    if (!(flags & FS_PERSISTENT_ACLS)) return true;  // a volume without access lists: nothing to set
    const DWORD attr = GetFileAttributes1251(Path);
    if (attr == INVALID_FILE_ATTRIBUTES) return false;
    const bool folder = attr & FILE_ATTRIBUTE_DIRECTORY;
    // A folder hands its list down to what is made in it later.
    TOwnAccess access(FILE_ALL_ACCESS, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE,
                      folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0);
    std::wstring path = Cp1251ToWide(Path);
    // The protected flag stops entries being inherited from the parent folder, and the new list
    // replaces the old one.
    return access.Valid() && SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                   nullptr, nullptr, access.Acl(), nullptr) == ERROR_SUCCESS;
}

bool FindSwitch(const std::string& Name, std::string& Value) {
    std::vector<std::string> args = SplitCommandLine(GetCommandLine1251());
    // The program itself is dropped, since FindSwitchIn expects only the arguments after it.
    if (!args.empty()) args.erase(args.begin());
    return FindSwitchIn(args, Name, Value);
}

std::string GetSwitchValue(const std::string& Name, const std::string& Default) {
    std::string value;
    // A switch given without a value yields an empty text, not Default.
    if (!FindSwitch(Name, value)) value = Default;
    return value;
}

OSVERSIONINFOA GetPlatformVersion() {
    OSVERSIONINFOA vi{};
    vi.dwOSVersionInfoSize = sizeof vi;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&vi)) vi = OSVERSIONINFOA{};
#pragma GCC diagnostic pop
    return vi;
}

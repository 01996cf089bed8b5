// The platform side of the data folder, file access and switches.
#include <aclapi.h>

#include "base/SysUtils.h"
#include "shared/UPS_Access.h"
#include "shared/UPS_Proc.h"

namespace {
constexpr int CommonAppDataFolder = 0x23;   // CSIDL_COMMON_APPDATA
using TSHGetSpecialFolderPathA = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);

// The common application-data folder + "Ravek\", or empty when the shell
// library, its entry point or its call fails.
std::string CommonDataFolder(HWND OwnerWindow) {
    HMODULE shell = LoadLibraryA("shell32.dll");
    if (reinterpret_cast<uintptr_t>(shell) <= 32) return std::string();
    std::string path;
    auto getPath = reinterpret_cast<TSHGetSpecialFolderPathA>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetSpecialFolderPathA")));
    char buf[MAX_PATH] = {};
    if (getPath && getPath(OwnerWindow, buf, CommonAppDataFolder, TRUE))
        path = std::string(buf) + "\\Ravek\\";
    FreeLibrary(shell);
    return path;
}
}  // namespace

std::string GetDataPath(HWND OwnerWindow, const std::string& Suffix) {
    std::string path = CommonDataFolder(OwnerWindow);
    if (path.empty()) path = ProgramFolder();
    if (!Suffix.empty()) path += Suffix + "\\";
    return path;
}

bool SetFileFullAccess(const std::string& Path) {
    const std::string root = Path.substr(0, 3);
    DWORD flags = 0;
    if (!GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return false;
    if (!(flags & FS_PERSISTENT_ACLS)) return true;  // a volume without access lists: nothing to set
    const DWORD attr = GetFileAttributesA(Path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return false;
    const bool folder = attr & FILE_ATTRIBUTE_DIRECTORY;
    // A folder hands its list down to what is made in it later.
    TOwnAccess access(FILE_ALL_ACCESS, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE,
                      folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0);
    return access.Valid() &&
           SetNamedSecurityInfoA(const_cast<char*>(Path.c_str()), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 access.Acl(), nullptr) == ERROR_SUCCESS;
}

bool FindSwitch(const std::string& Name, std::string& Value) {
    std::vector<std::string> args = SplitCommandLine(GetCommandLineA());
    if (!args.empty()) args.erase(args.begin());
    return FindSwitchIn(args, Name, Value);
}

std::string GetSwitchValue(const std::string& Name, const std::string& Default) {
    std::string value;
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

// The platform side of the class-library helpers.
#include <windows.h>

#include "base/Paths.h"
#include "base/SysUtils.h"

// Finds the running module's folder and tells files from directories by attributes.
std::string ProgramFolder() {
    const std::string name = GetModuleFileName1251();
    // Keeps up to and including the last backslash or colon; with neither, npos + 1 is 0: empty.
    return name.substr(0, name.find_last_of("\\:") + 1);
}

bool FileExists(const std::string& Name) {
    const DWORD attr = GetFileAttributes1251(Name);
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& Name) {
    const DWORD attr = GetFileAttributes1251(Name);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

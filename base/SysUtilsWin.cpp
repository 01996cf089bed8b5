// The platform side of the class-library helpers.
#include <windows.h>

#include "base/SysUtils.h"

std::string ProgramFolder() {
    std::string name(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return std::string();
        // A name that fills the buffer may have been cut.
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(CheckedMul<std::size_t>(name.size(), 2));
    }
    return name.substr(0, name.find_last_of("\\:") + 1);
}

bool FileExists(const std::string& Name) {
    const DWORD attr = GetFileAttributesA(Name.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& Name) {
    const DWORD attr = GetFileAttributesA(Name.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// The platform's file, registry and process calls for paths held in code page
// 1251 (see base/Text.h): each converts its 1251 text and calls the wide
// function, and what the platform answers with comes back in 1251.
//
// Names the code itself writes in ASCII (libraries, window messages,
// privileges, registry keys) and the HID layer's device paths, which the
// platform makes of ASCII alone, still go through the narrow calls: every
// code page holds ASCII alike.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------- files and folders

// CreateFileW without security attributes or template.
HANDLE CreateFile1251(const std::string& Path, DWORD Access, DWORD Share, DWORD Disposition, DWORD FlagsAndAttributes);
DWORD GetFileAttributes1251(const std::string& Path);
bool CreateDirectory1251(const std::string& Path);
bool DeleteFile1251(const std::string& Path);
// MoveFileExW; MOVEFILE_COPY_ALLOWED alone is what MoveFile does.
bool MoveFile1251(const std::string& From, const std::string& To, DWORD Flags);

struct TFoundFile {
    std::string Name;  // the name alone, through WidePathToCp1251
    DWORD Attributes;
};
// What Pattern ("C:\Folder\*") finds, folders among it, in the platform's
// order; nothing when the pattern fails.
std::vector<TFoundFile> FindFiles1251(const std::string& Pattern);

// Reads the whole file, when it is shorter than Limit bytes, into Bytes;
// false when it cannot be opened or read whole, or is that long.
bool ReadWholeFile1251(const std::string& Path, DWORD Share, uint64_t Limit, std::string& Bytes);

// The full path of Name, "." and ".." resolved against the current folder;
// empty when the platform cannot tell.
std::string GetFullPathName1251(const std::string& Name);
// A and B name the same file or folder as far as their text goes: equal
// regardless of case, as the file system compares names.
bool SamePathText1251(std::string_view A, std::string_view B);

// This program's file; empty when the platform cannot tell.
std::string GetModuleFileName1251();
// This process's command line.
std::string GetCommandLine1251();

// ---------------------------------------------------------------- registry values

bool RegValueExists1251(HKEY Key, const std::string& Name);
// A REG_SZ value.
LSTATUS RegSetString1251(HKEY Key, const std::string& Name, const std::string& Data);
LSTATUS RegDeleteValue1251(HKEY Key, const std::string& Name);

// ---------------------------------------------------------------- new processes
// (the shell's open call is in base/Shell.h)

// Starts CommandLine (the program first, quoted when it has blanks) with no
// inherited handles, in this process's folder and environment.
bool CreateProcess1251(const std::string& CommandLine, DWORD CreationFlags, PROCESS_INFORMATION& Info);

// The monitor's files: data folder, log, statistics, device log, and the event
// and command lists that the control panel writes.
#include <cstring>

#include "DateText.h"
#include "DateTime.h"
#include "UPS_Files.h"
#include "UPS_Obj.h"
#include "UPS_ObjPure.h"
#include "UPS_Proc.h"

namespace {

bool FileExists(const std::string& name) {
    const DWORD attr = GetFileAttributesA(name.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& name) {
    const DWORD attr = GetFileAttributesA(name.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::string WithoutTrailingBackslash(std::string path) {
    while (path.size() > 1 && path.back() == '\\') path.pop_back();
    return path;
}

// Every missing folder of the path, from the outermost in.
bool ForceDirectories(const std::string& path) {
    const std::string dir = WithoutTrailingBackslash(path);
    if (dir.empty()) return false;
    if (DirectoryExists(dir)) return true;
    const std::size_t p = dir.find_last_of('\\');
    // Stop at a drive root ("C:") or a bare name.
    if (p != std::string::npos && p > 0 && dir[p - 1] != ':' && dir[p - 1] != '\\') {
        if (!ForceDirectories(dir.substr(0, p))) return false;
    }
    return CreateDirectoryA(dir.c_str(), nullptr) || DirectoryExists(dir);
}

void CloseFile(HANDLE& h) {
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
}

// Resets a log or statistics file to its bare header.  A failure gives the
// file up: closed, deleted, handle -1.
bool ResetFile(HANDLE& h, const std::string& name, TFileKind kind) {
    if (h == INVALID_HANDLE_VALUE) return false;
    if (ClearDataFile(h, kind)) return true;
    CloseFile(h);
    DeleteFileA(name.c_str());
    return false;
}

// Opens the log or the statistics file for appending: an existing file with an
// accepted header is appended to, a rejected one is reset, a missing one is
// created with a fresh header.  Others may read the file while it is open.
void OpenForAppend(HANDLE& h, const std::string& name, TFileKind kind) {
    if (h != INVALID_HANDLE_VALUE) return;
    for (int pass = 0; pass < 2; ++pass) {
        if (FileExists(name)) {
            h = OpenDataFile(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
            if (h == INVALID_HANDLE_VALUE) return;
            uint8_t header[FileHeaderSize];
            DWORD read = 0;
            if (!MonitorReadFile(h, header, sizeof header, &read)) {
                // There but unreadable (another process holds a lock on it):
                // given up for this run, its records left alone.
                CloseFile(h);
                return;
            }
            if (!AcceptFileHeader(std::span<const uint8_t>(header, read), kind)) {
                ResetFile(h, name, kind);
                return;
            }
            if (SetFilePointer(h, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) CloseFile(h);
            return;
        }
        if (pass > 0) return;
        h = OpenDataFile(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
        if (h == INVALID_HANDLE_VALUE) return;
        if (!ResetFile(h, name, kind)) return;
        CloseFile(h);
        SetFileFullAccess(name);
    }
}

// Appends one whole record.  A short write has been undone (the partial record
// cut off); the file is then given up for the rest of the run.
void Append(HANDLE& h, const void* rec, DWORD size) {
    if (h != INVALID_HANDLE_VALUE && !AppendRecord(h, rec, size)) CloseFile(h);
}

}  // namespace

// ---------------------------------------------------------------- data folder

bool TPulvik::CreateDataFolder(const std::string& Path) {
    if (!ForceDirectories(Path)) return false;
    SetFileFullAccess(WithoutTrailingBackslash(Path));
    return true;
}

// Each start, not only when the folder is made: files an older version
// opened to everyone, or that someone else put there, get the list too.
bool TPulvik::SecureDataFolder() {
    bool ok = SetFileFullAccess(WithoutTrailingBackslash(FFolder));
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((FFolder + "*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return ok;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ok = SetFileFullAccess(FFolder + fd.cFileName) && ok;
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    return ok;
}

// ---------------------------------------------------------------- log

void TPulvik::OpenLog() { OpenForAppend(FLogHandle, FLogFile, fkLog); }

bool TPulvik::ResetLog() { return ResetFile(FLogHandle, FLogFile, fkLog); }

void TPulvik::AddLog(const std::string& Text, TLogKind Kind) {
    TLogRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.FKind = Kind;
    rec.FTime = Now();
    rec.FText.Assign(Text);
    rec.FSource.Assign(GetDeviceText());
    // The panel gets every record, whether the file is open or not.
    SendToDialog(mcLogRecord, &rec, sizeof rec);
    Append(FLogHandle, &rec, sizeof rec);
}

void TPulvik::CloseLog() { CloseFile(FLogHandle); }

// ---------------------------------------------------------------- statistics

void TPulvik::OpenStatistics() { OpenForAppend(FStatHandle, FStatisticsFile, fkStat); }

bool TPulvik::ResetStatistics() { return ResetFile(FStatHandle, FStatisticsFile, fkStat); }

void TPulvik::WriteStatistics() {
    if (FCommState != csOnline || FStatHandle == INVALID_HANDLE_VALUE) return;
    TStatRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.FTime = Now();
    rec.FStatus = FStatus;
    Append(FStatHandle, &rec, sizeof rec);
}

void TPulvik::CloseStatistics() { CloseFile(FStatHandle); }

// ---------------------------------------------------------------- device log

void TPulvik::OpenDevLog() {
    if (TrimLeftBlanks(FDevLogFile).empty() || FDevLogHandle != INVALID_HANDLE_VALUE) return;
    auto openForAppend = [this] {
        FDevLogHandle = CreateFileA(FDevLogFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    if (FileExists(FDevLogFile)) {
        // No header: the device log grows across runs and is never cut.
        openForAppend();
        if (FDevLogHandle != INVALID_HANDLE_VALUE) SetFilePointer(FDevLogHandle, 0, nullptr, FILE_END);
    } else {
        HANDLE h = CreateFileA(FDevLogFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            SetFileFullAccess(FDevLogFile);
            openForAppend();
        }
    }
    // The leading line break puts the session line on a line of its own, also
    // after a run that ended without its end line.
    WriteDevLog("=== Device log session [" + DateTimeToStr(Now()) + "] ===\r", true);
}

void TPulvik::WriteDevLog(const std::string& Text, bool LineBreak) {
    if (FDevLogHandle == INVALID_HANDLE_VALUE) return;
    std::string piece = LineBreak ? "\r" : "";
    piece += EscapeDevLogText(Text);
    DWORD written = 0;
    WriteFile(FDevLogHandle, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr);
    FlushFileBuffers(FDevLogHandle);
}

void TPulvik::CloseDevLog() {
    if (FDevLogHandle == INVALID_HANDLE_VALUE) return;
    WriteDevLog("=== End log session [" + DateTimeToStr(Now()) + "] ===\r", false);
    CloseFile(FDevLogHandle);
}

// ---------------------------------------------------------------- event and command lists

void TPulvik::LoadEvents() { LoadDataFile(FEventsFile, FILE_SHARE_READ, FEvents); }

void TPulvik::LoadCommands() { LoadDataFile(FCommandsFile, FILE_SHARE_READ, FCommands); }

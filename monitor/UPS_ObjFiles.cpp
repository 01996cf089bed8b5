// The monitor's files: data folder, log, statistics, device log, and the event
// and command lists that the control panel writes.
#include <cstring>

#include "UPS_Obj.h"
#include "UPS_ObjPure.h"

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
bool ResetDataFile(HANDLE& h, const std::string& name, uint8_t kind) {
    if (h == INVALID_HANDLE_VALUE) return false;
    uint8_t header[InterimHeaderSize];
    InterimMakeHeader(header, kind);
    DWORD written = 0;
    const bool ok = SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                    MonitorWriteFile(h, header, sizeof header, &written) && written == sizeof header && SetEndOfFile(h);
    if (ok) return true;
    CloseFile(h);
    DeleteFileA(name.c_str());
    return false;
}

// Opens the log or the statistics file for appending: an existing file with an
// accepted header is appended to, a rejected one is reset, a missing one is
// created with a fresh header.  Others may read the file while it is open.
void OpenDataFile(HANDLE& h, const std::string& name, uint8_t kind) {
    if (h != INVALID_HANDLE_VALUE) return;
    for (int pass = 0; pass < 2; ++pass) {
        if (FileExists(name)) {
            h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) return;
            uint8_t header[InterimHeaderSize];
            DWORD read = 0;
            if (!MonitorReadFile(h, header, sizeof header, &read)) {
                // The file is there but cannot be read (another process holds a
                // lock on it): give it up for this run and leave its records alone.
                CloseFile(h);
                return;
            }
            if (read < sizeof header || !InterimHeaderAccepted(header, read, kind)) {
                ResetDataFile(h, name, kind);
                return;
            }
            if (SetFilePointer(h, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) CloseFile(h);
            return;
        }
        if (pass > 0) return;
        h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return;
        if (!ResetDataFile(h, name, kind)) return;
        CloseFile(h);
        InterimSetFileFullAccess(name);
    }
}

// Appends one whole record.  A short write is undone (the partial record cut
// off) and the file given up for the rest of the run, so that it always ends
// with whole records.
void AppendRecord(HANDLE& h, const void* rec, DWORD size) {
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    if (MonitorWriteFile(h, rec, size, &written) && written == size) return;
    if (written > 0 && written < size) {
        const LONG back = -static_cast<LONG>(written);
        if (SetFilePointer(h, back, nullptr, FILE_END) != INVALID_SET_FILE_POINTER) SetEndOfFile(h);
    }
    CloseFile(h);
}

template <class Rec> void LoadList(const std::string& name, uint8_t kind, std::vector<Rec>& list) {
    list.clear();
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    uint8_t header[InterimHeaderSize];
    DWORD read = 0;
    if (ReadFile(h, header, sizeof header, &read, nullptr) && InterimHeaderAccepted(header, read, kind)) {
        Rec rec;
        while (ReadFile(h, &rec, sizeof rec, &read, nullptr) && read == sizeof rec) list.push_back(rec);
    }
    CloseHandle(h);
}

}  // namespace

// ---------------------------------------------------------------- data folder

bool TPulvik::CreateDataFolder(const std::string& Path) {
    if (!ForceDirectories(Path)) return false;
    InterimSetFileFullAccess(WithoutTrailingBackslash(Path));
    return true;
}

// ---------------------------------------------------------------- log

void TPulvik::OpenLog() { OpenDataFile(FLogHandle, FLogFile, ifkLog); }

bool TPulvik::ResetLog() { return ResetDataFile(FLogHandle, FLogFile, ifkLog); }

void TPulvik::AddLog(const std::string& Text, TLogKind Kind) {
    TLogRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.FKind = Kind;
    rec.FTime = InterimNow();
    rec.FText.Assign(Text);
    rec.FSource.Assign(GetDeviceText());
    // The panel gets every record, whether the file is open or not.
    SendToDialog(mcLogRecord, &rec, sizeof rec);
    AppendRecord(FLogHandle, &rec, sizeof rec);
}

void TPulvik::CloseLog() { CloseFile(FLogHandle); }

// ---------------------------------------------------------------- statistics

void TPulvik::OpenStatistics() { OpenDataFile(FStatHandle, FStatisticsFile, ifkStat); }

bool TPulvik::ResetStatistics() { return ResetDataFile(FStatHandle, FStatisticsFile, ifkStat); }

void TPulvik::WriteStatistics() {
    if (FCommState != csOnline || FStatHandle == INVALID_HANDLE_VALUE) return;
    TStatRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.FTime = InterimNow();
    rec.FStatus = FStatus;
    AppendRecord(FStatHandle, &rec, sizeof rec);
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
            InterimSetFileFullAccess(FDevLogFile);
            openForAppend();
        }
    }
    // The leading line break puts the session line on a line of its own, also
    // after a run that ended without its end line.
    WriteDevLog("=== Device log session [" + InterimDateTimeToStr(InterimNow()) + "] ===\r", true);
}

void TPulvik::WriteDevLog(const std::string& Text, bool LineBreak) {
    if (FDevLogHandle == INVALID_HANDLE_VALUE) return;
    std::string piece = LineBreak ? "\r" : "";
    piece += EscapeDevLogText(Text);
    DWORD written = 0;
    MonitorWriteFile(FDevLogHandle, piece.data(), static_cast<DWORD>(piece.size()), &written);
    FlushFileBuffers(FDevLogHandle);
}

void TPulvik::CloseDevLog() {
    if (FDevLogHandle == INVALID_HANDLE_VALUE) return;
    WriteDevLog("=== End log session [" + InterimDateTimeToStr(InterimNow()) + "] ===\r", false);
    CloseFile(FDevLogHandle);
}

// ---------------------------------------------------------------- event and command lists

void TPulvik::LoadEvents() { LoadList(FEventsFile, ifkEvents, FEvents); }

void TPulvik::LoadCommands() { LoadList(FCommandsFile, ifkCommands, FCommands); }

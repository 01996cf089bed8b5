// The monitor's files: data folder, log, statistics, device log, and the event
// and command lists that the control panel writes.
#include <cstring>
#include <utility>

#include "base/DateText.h"
#include "base/DateTime.h"
#include "base/Paths.h"
#include "monitor/UPS_Obj.h"
#include "monitor/UPS_ObjPure.h"
#include "shared/UPS_Files.h"
#include "shared/UPS_Proc.h"

namespace {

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
    return CreateDirectory1251(dir) || DirectoryExists(dir);
}

// Resets a log or statistics file to its bare header.  A failure gives the
// file up: closed and deleted.
bool ResetFile(TFileHandle& h, const std::string& name, TFileKind kind) {
    if (!h.Valid()) return false;
    if (ClearDataFile(h.Get(), kind)) return true;
    h.Reset();
    DeleteFile1251(name);
    return false;
}

// Records a file keeps waiting for it while it cannot be written.
constexpr std::size_t BacklogLimit = 256;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string ErrorNote(DWORD error) { return " (ошибка " + std::to_string(error) + ")"; }

// Moves a file whose header is rejected out of the way under the first free
// name of Name.bad1, Name.bad2, ...; Aside gets that name.
bool SetAside(const std::string& name, std::string& aside) {
    for (int n = 1; n < 1000; ++n) {
        aside = name + ".bad" + std::to_string(n);
        if (MoveFile1251(name, aside, MOVEFILE_COPY_ALLOWED)) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
    }
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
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
    // A name that 1251 cannot hold cannot be reached to be secured: that
    // counts as a failure.
    for (const TFoundFile& f : FindFiles1251(FFolder + "*"))
        if (!(f.Attributes & FILE_ATTRIBUTE_DIRECTORY)) ok = SetFileFullAccess(FFolder + f.Name) && ok;
    return ok;
}

bool TPulvik::DataFolderReady() {
    if (DirectoryExists(FFolder)) return true;
    if (CreateDataFolder(FFolder)) {
        FFolderTroubled = false;
        return true;
    }
    const DWORD error = GetLastError();
    SayTrouble(FFolderTroubled, "Не удалось создать папку данных " + Quoted(FFolder) + ErrorNote(error) + ".");
    return false;
}

// ---------------------------------------------------------------- log and statistics

void TPulvik::SayTrouble(bool& Troubled, const std::string& Text) {
    if (Troubled) return;
    Troubled = true;
    AddLog(Text, lkError);
}

// An existing file with an accepted header is appended to after its last
// whole record; one whose header is rejected is set aside under a name that
// keeps it and a fresh one started (a file no longer than a header has
// nothing to keep and is reset in place); a missing one is created with a
// fresh header.  Others may read the file while it is open.
bool TPulvik::OpenAppended(TFileHandle& Handle, TAppendedFile& File, const std::string& Name, TFileKind Kind,
                           DWORD Size, std::string& Note) {
    if (Handle.Valid()) return true;
    if (!DataFolderReady()) return false;
    const std::string file = Quoted(ExtractFileName(Name));
    // The platform's error first: building the text must not change it.
    auto trouble = [&](const char* before, const char* after) {
        const DWORD error = GetLastError();
        Handle.Reset();
        SayTrouble(File.Troubled, before + file + after + ErrorNote(error) + ".");
        return false;
    };
    const char* cannotOpen = "Не удалось открыть файл ";
    for (int pass = 0; pass < 2; ++pass) {
        if (FileExists(Name)) {
            Handle.Reset(OpenDataFile(Name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
            if (!Handle.Valid()) return trouble(cannotOpen, "");
            uint8_t header[FileHeaderSize];
            DWORD read = 0;
            // There but unreadable (another process holds a lock on it): its
            // records are left alone.
            if (!MonitorReadFile(Handle.Get(), header, sizeof header, &read)) return trouble(cannotOpen, "");
            if (AcceptFileHeader(std::span<const uint8_t>(header, read), Kind)) {
                // A partial record (a power loss during an append) would put
                // every later record off its boundary.
                return CutToWholeRecords(Handle.Get(), Size) || trouble(cannotOpen, "");
            }
            LARGE_INTEGER size{};
            if (GetFileSizeEx(Handle.Get(), &size) && size.QuadPart <= static_cast<LONGLONG>(FileHeaderSize))
                return ResetFile(Handle, Name, Kind) || trouble("Не удалось записать файл ", "");
            Handle.Reset();
            std::string aside;
            if (!SetAside(Name, aside))
                return trouble("Файл ", " не распознан и не может быть сохранён под другим именем");
            Note = "Файл " + file + " не распознан и сохранён как " + Quoted(ExtractFileName(aside)) +
                   ", начат новый файл.";
        }
        if (pass > 0) break;
        Handle.Reset(OpenDataFile(Name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
        if (!Handle.Valid()) return trouble(cannotOpen, "");
        if (!ResetFile(Handle, Name, Kind)) return trouble("Не удалось записать файл ", "");
        Handle.Reset();
        SetFileFullAccess(Name);
    }
    return trouble(cannotOpen, "");
}

void TPulvik::FlushBacklog(TFileHandle& Handle, TAppendedFile& File, const std::string& Name, TFileKind Kind,
                           DWORD Size) {
    std::string note;
    const bool open = OpenAppended(Handle, File, Name, Kind, Size, note);
    // Logged once the file is open again, so that the log's own note lands in it.
    if (!note.empty()) AddLog(note, lkWarning);
    if (!open) return;
    while (!File.Backlog.empty() && Handle.Valid()) {
        if (!AppendRecord(Handle.Get(), File.Backlog.front().data(), Size)) {
            const DWORD error = GetLastError();
            // Opened afresh for the next record: a handle that failed once may
            // stay broken (a volume that went away).
            Handle.Reset();
            SayTrouble(File.Troubled,
                       "Не удалось записать файл " + Quoted(ExtractFileName(Name)) + ErrorNote(error) + ".");
            return;
        }
        File.Backlog.pop_front();
    }
    if (!File.Backlog.empty()) return;
    File.Troubled = false;
    // Said where the records are missing, after those that waited.  The
    // statistics' gap in time says it for them.
    const uint64_t lost = std::exchange(File.Lost, 0);
    if (lost > 0 && Kind == fkLog)
        AddLog("Записи журнала, которые не удалось записать в файл " + Quoted(ExtractFileName(Name)) + ": " +
                   std::to_string(lost) + ".",
               lkError);
}

void TPulvik::Append(TFileHandle& Handle, TAppendedFile& File, const std::string& Name, TFileKind Kind, const void* Rec,
                     DWORD Size) {
    if (!File.Wanted) return;
    // A full backlog goes first if it can, so that the record of the moment
    // the file takes records again follows it instead of being dropped.
    if (File.Backlog.size() >= BacklogLimit) FlushBacklog(Handle, File, Name, Kind, Size);
    if (File.Backlog.size() >= BacklogLimit) {
        ++File.Lost;
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(Rec);
    File.Backlog.emplace_back(bytes, bytes + Size);
    FlushBacklog(Handle, File, Name, Kind, Size);
}

// ---------------------------------------------------------------- log

void TPulvik::OpenLog() {
    FLogState.Wanted = true;
    FlushBacklog(FLogHandle, FLogState, FLogFile, fkLog, sizeof(TLogRec));
}

bool TPulvik::ResetLog() { return ResetFile(FLogHandle, FLogFile, fkLog); }

void TPulvik::AddLog(const std::string& Text, TLogKind Kind) {
    TLogRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.FKind = Kind;
    rec.FTime = Now();
    rec.FText.Assign(Text);
    rec.FSource.Assign(GetDeviceText());
    // The panel gets every record, whether the file takes it or not.
    SendToDialog(mcLogRecord, &rec, sizeof rec);
    Append(FLogHandle, FLogState, FLogFile, fkLog, &rec, sizeof rec);
}

void TPulvik::CloseLog() {
    FLogHandle.Reset();
    FLogState = TAppendedFile();
}

// ---------------------------------------------------------------- statistics

void TPulvik::OpenStatistics() {
    FStatState.Wanted = true;
    FlushBacklog(FStatHandle, FStatState, FStatisticsFile, fkStat, sizeof(TStatRec));
}

bool TPulvik::ResetStatistics() { return ResetFile(FStatHandle, FStatisticsFile, fkStat); }

void TPulvik::WriteStatistics() {
    if (FCommState != csOnline) return;
    TStatRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.FTime = Now();
    rec.FStatus = FStatus;
    Append(FStatHandle, FStatState, FStatisticsFile, fkStat, &rec, sizeof rec);
}

void TPulvik::CloseStatistics() {
    FStatHandle.Reset();
    FStatState = TAppendedFile();
}

// ---------------------------------------------------------------- device log

void TPulvik::OpenDevLog() {
    if (TrimLeftBlanks(FDevLogFile).empty() || FDevLogHandle.Valid()) return;
    auto openForAppend = [this] {
        FDevLogHandle.Reset(
            CreateFile1251(FDevLogFile, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    };
    if (FileExists(FDevLogFile)) {
        // No header: the device log grows across runs and is never cut.
        openForAppend();
        if (FDevLogHandle.Valid()) SetFilePointer(FDevLogHandle.Get(), 0, nullptr, FILE_END);
    } else {
        TFileHandle made(
            CreateFile1251(FDevLogFile, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
        if (made.Valid()) {
            made.Reset();
            SetFileFullAccess(FDevLogFile);
            openForAppend();
        }
    }
    // The leading line break puts the session line on a line of its own, also
    // after a run that ended without its end line.
    WriteDevLog("=== Device log session [" + DateTimeToStr(Now()) + "] ===\r", true);
}

void TPulvik::WriteDevLog(const std::string& Text, bool LineBreak) {
    if (!FDevLogHandle.Valid()) return;
    std::string piece = LineBreak ? "\r" : "";
    piece += EscapeDevLogText(Text);
    DWORD written = 0;
    WriteFile(FDevLogHandle.Get(), piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr);
    FlushFileBuffers(FDevLogHandle.Get());
}

void TPulvik::CloseDevLog() {
    if (!FDevLogHandle.Valid()) return;
    WriteDevLog("=== End log session [" + DateTimeToStr(Now()) + "] ===\r", false);
    FDevLogHandle.Reset();
}

// ---------------------------------------------------------------- event and command lists

// A list is replaced only by one that was read whole: a file that is there
// but cannot be read (held by another program, damaged) leaves the rules in
// force as they were.  A missing file is no list at all.
template <class Rec> void TPulvik::LoadList(const std::string& Path, std::vector<Rec>& List, const char* What) {
    std::vector<Rec> fresh;
    if (ReadDataFile(Path, FILE_SHARE_READ, fresh) == drFailed) {
        AddLog("Не удалось прочесть файл " + Quoted(ExtractFileName(Path)) + ", " + What + " не изменён.", lkError);
        return;
    }
    List.swap(fresh);
}

void TPulvik::LoadEvents() { LoadList(FEventsFile, FEvents, "список событий"); }

void TPulvik::LoadCommands() { LoadList(FCommandsFile, FCommands, "список команд"); }

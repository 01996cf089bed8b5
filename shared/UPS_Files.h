// The data files "Events.ups", "Cmds.ups", "Stat.ups" and "Pulvik.ups": a
// 10-byte header, then whole records of the file's kind, nothing else.
//
// The header and record logic works on bytes and needs no platform call; the
// file operations below it are the ones both programs share: the panel
// rewrites its lists whole, the monitor appends to its log and statistics and
// clears the log, both read.  Who opens a file with which sharing is the
// caller's choice, so the sharing is always passed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shared/UPS_Types.h"

constexpr std::size_t FileHeaderSize = sizeof(TFileHeader);

template <class Rec> struct FileKindOf;
template <> struct FileKindOf<TEventRec> { static constexpr TFileKind Value = fkEvents; };
template <> struct FileKindOf<TCommandRec> { static constexpr TFileKind Value = fkCommands; };
template <> struct FileKindOf<TStatRec> { static constexpr TFileKind Value = fkStat; };
template <> struct FileKindOf<TLogRec> { static constexpr TFileKind Value = fkLog; };

// The header every writer puts at offset 0.
TFileHeader MakeFileHeader(TFileKind Kind);

// Whether a reader that expects Kind accepts a file that begins with Bytes:
// at least 10 bytes, the signature up to its first zero byte exactly "Ravek",
// version 43 or lower, the expected kind, revision exactly 2.
bool AcceptFileHeader(std::span<const uint8_t> Bytes, TFileKind Kind);

// Reads a whole file image: List gets every whole record after an accepted
// header (a partial last record is no record).  False, with List empty, when
// the header is rejected.
template <class Rec> bool ParseDataFile(std::span<const uint8_t> Bytes, std::vector<Rec>& List) {
    List.clear();
    if (!AcceptFileHeader(Bytes, FileKindOf<Rec>::Value)) return false;
    const std::size_t count = (Bytes.size() - FileHeaderSize) / sizeof(Rec);
    List.resize(count);
    if (count) std::memcpy(List.data(), Bytes.data() + FileHeaderSize, count * sizeof(Rec));
    return true;
}

// The length of a file of Size bytes without the partial record a write cut
// short (a power loss during an append) may have left at its end: the header
// and every whole record of RecordSize bytes stay.  A file no longer than a
// header keeps its length.
uint64_t WholeRecordsLength(uint64_t Size, std::size_t RecordSize);

#ifdef _WIN32
#include <windows.h>

#include "base/Handles.h"

using TDataFileWriteFunc = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
// Every write to a data file goes through here (WriteFile); a test puts a
// writer here that stops short, to see that no partial record stays behind.
extern TDataFileWriteFunc DataFileWrite;

// The file named by a 1251 path, with normal attributes; INVALID_HANDLE_VALUE
// on failure.
HANDLE OpenDataFile(const std::string& Path, DWORD Access, DWORD Share, DWORD Disposition);

// Reads 10 bytes at the current position and accepts them as the header of
// a file of Kind.  Fewer bytes reject the file.
bool ReadFileHeader(HANDLE File, TFileKind Kind);

// Reads one record at the current position; true only for a whole record.
bool ReadRecord(HANDLE File, void* Rec, DWORD Size);

// The readers take a file in blocks of about this size, one platform read a
// block: a read per record costs many times more, and a file of a year's
// records must not keep the window away.
constexpr DWORD DataFileBlockBytes = 1u << 20;

// The number of whole records of Size bytes after the header, by the file's
// size now.
uint64_t RecordsInFile(HANDLE File, DWORD Size);

// Reads the records of Size bytes that follow the current position, block by
// block, but no more than Limit bytes: OnBlock gets the whole records of each
// block (Count of them at Records).  A read that returns less than it was
// asked for ends the reading; its whole records still count, a partial
// record is no record.  Returns the number of records read.
using TRecordBlockFunc = std::function<void(const uint8_t* Records, std::size_t Count)>;
std::size_t ReadRecordBlocks(HANDLE File, DWORD Size, uint64_t Limit, const TRecordBlockFunc& OnBlock);

// What a read of a whole data file found.
enum TDataFileRead : uint8_t {
    drLoaded,   // accepted: the list holds its whole records
    drMissing,  // no such file (or folder)
    drFailed,   // there, but it could not be opened or read, or its header is rejected
};

// Opens Path for reading with the given sharing and reads its records into
// List; List is empty unless the result is drLoaded.  The file is closed in
// every case.  Records appended while it is read are left for the next
// reading.
template <class Rec> TDataFileRead ReadDataFile(const std::string& Path, DWORD Share, std::vector<Rec>& List) {
    static_assert(alignof(Rec) == 1, "records are read in place from the file's bytes");
    List.clear();
    const TFileHandle file(OpenDataFile(Path, GENERIC_READ, Share, OPEN_EXISTING));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? drMissing : drFailed;
    }
    const HANDLE f = file.Get();
    TDataFileRead result = ReadFileHeader(f, FileKindOf<Rec>::Value) ? drLoaded : drFailed;
    if (result == drLoaded) {
        const uint64_t count = RecordsInFile(f, sizeof(Rec));
        List.reserve(static_cast<std::size_t>(count));
        const std::size_t got =
            ReadRecordBlocks(f, sizeof(Rec), count * sizeof(Rec), [&List](const uint8_t* Records, std::size_t Count) {
                const Rec* first = reinterpret_cast<const Rec*>(Records);
                List.insert(List.end(), first, first + Count);
            });
        // A read that fails leaves the list unfinished.
        if (got < count) result = drFailed;
    }
    if (result != drLoaded) List.clear();
    return result;
}

// The same, for readers that treat every file they cannot use as no list:
// false, with List empty, unless the file was read.
template <class Rec> bool LoadDataFile(const std::string& Path, DWORD Share, std::vector<Rec>& List) {
    return ReadDataFile(Path, Share, List) == drLoaded;
}

// Writes the header of Kind at offset 0 and cuts the file after it.  False
// when the write or the cut fails; the handle stays open either way.
bool ClearDataFile(HANDLE File, TFileKind Kind);

// Cuts a partial record of Size bytes off the end of the file (see
// WholeRecordsLength).  False when the file's length cannot be had or the cut
// fails.
bool CutToWholeRecords(HANDLE File, DWORD Size);

// Writes one record at the end of the file in one write.  A partial record
// already at the end is cut off first, so the record lands on a record
// boundary.  When the write is short or fails, the file is cut back to its
// length before the write and the result is false, so the file still ends with
// whole records.
bool AppendRecord(HANDLE File, const void* Rec, DWORD Size);

// Writes the header of Kind and then Count records of Size bytes in order to
// a new file beside Path, and only when all of it is written puts it in the
// place of Path (an existing file is replaced).  Whatever fails (the new file
// cannot be made, a write is short, the old file cannot be replaced), the new
// file is removed and Path stays as it was.  False on any failure.
bool RewriteDataFile(const std::string& Path, TFileKind Kind, const void* Records, std::size_t Count, DWORD Size);

template <class Rec> bool RewriteDataFile(const std::string& Path, const std::vector<Rec>& List) {
    return RewriteDataFile(Path, FileKindOf<Rec>::Value, List.data(), List.size(), sizeof(Rec));
}
#endif

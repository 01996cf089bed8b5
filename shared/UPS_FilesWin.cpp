// The data-file operations on the platform's file handles.
#include "shared/UPS_Files.h"

#include <algorithm>

#include "base/Paths.h"

TDataFileWriteFunc DataFileWrite = ::WriteFile;

namespace {
// One write that must take all its bytes.  A write to a file that takes fewer
// bytes than it was given has run out of room.
bool WriteAll(HANDLE File, const void* Data, DWORD Size) {
    DWORD written = 0;
    if (!DataFileWrite(File, Data, Size, &written, nullptr)) return false;
    if (written == Size) return true;
    SetLastError(ERROR_DISK_FULL);
    return false;
}

bool CutAt(HANDLE File, LONGLONG Offset) {
    LARGE_INTEGER pos;
    pos.QuadPart = Offset;
    return SetFilePointerEx(File, pos, nullptr, FILE_BEGIN) && SetEndOfFile(File);
}
}  // namespace

HANDLE OpenDataFile(const std::string& Path, DWORD Access, DWORD Share, DWORD Disposition) {
    return CreateFile1251(Path, Access, Share, Disposition, FILE_ATTRIBUTE_NORMAL);
}

bool ReadFileHeader(HANDLE File, TFileKind Kind) {
    uint8_t buf[FileHeaderSize];
    DWORD got = 0;
    if (!ReadFile(File, buf, sizeof buf, &got, nullptr)) return false;
    return AcceptFileHeader(std::span<const uint8_t>(buf, got), Kind);
}

bool ReadRecord(HANDLE File, void* Rec, DWORD Size) {
    DWORD got = 0;
    return ReadFile(File, Rec, Size, &got, nullptr) && got == Size;
}

uint64_t RecordsInFile(HANDLE File, DWORD Size) {
    LARGE_INTEGER size{};
    if (!Size || !GetFileSizeEx(File, &size) || size.QuadPart < static_cast<LONGLONG>(FileHeaderSize)) return 0;
    return (static_cast<uint64_t>(size.QuadPart) - FileHeaderSize) / Size;
}

std::size_t ReadRecordBlocks(HANDLE File, DWORD Size, uint64_t Limit, const TRecordBlockFunc& OnBlock) {
    if (!Size || Size > DataFileBlockBytes) return 0;
    const DWORD perBlock = DataFileBlockBytes / Size;
    std::vector<uint8_t> block(static_cast<std::size_t>(perBlock) * Size);
    std::size_t total = 0;
    for (uint64_t left = Limit / Size; left > 0;) {
        const DWORD want = static_cast<DWORD>(std::min<uint64_t>(left, perBlock)) * Size;
        DWORD got = 0;
        const bool ok = ReadFile(File, block.data(), want, &got, nullptr) != 0;
        const std::size_t whole = (ok ? got : 0) / Size;
        if (whole) OnBlock(block.data(), whole);
        total += whole;
        left -= whole;
        if (!ok || got < want) break;
    }
    return total;
}

bool ClearDataFile(HANDLE File, TFileKind Kind) {
    const TFileHeader h = MakeFileHeader(Kind);
    LARGE_INTEGER zero{};
    return SetFilePointerEx(File, zero, nullptr, FILE_BEGIN) && WriteAll(File, &h, sizeof h) && SetEndOfFile(File);
}

bool CutToWholeRecords(HANDLE File, DWORD Size) {
    LARGE_INTEGER zero{}, end{};
    if (!SetFilePointerEx(File, zero, &end, FILE_END)) return false;
    const auto whole = static_cast<LONGLONG>(WholeRecordsLength(static_cast<uint64_t>(end.QuadPart), Size));
    return whole == end.QuadPart || CutAt(File, whole);
}

bool AppendRecord(HANDLE File, const void* Rec, DWORD Size) {
    // A record written after a partial one would be read as garbage, and so
    // would every record after it.
    if (!CutToWholeRecords(File, Size)) return false;
    LARGE_INTEGER zero{}, end{};
    if (!SetFilePointerEx(File, zero, &end, FILE_END)) return false;
    if (WriteAll(File, Rec, Size)) return true;
    // Whatever part of the record went out, the file is cut back to where it
    // ended, even when the writer reported nothing written.  The error of the
    // write is what the caller hears of.
    const DWORD error = GetLastError();
    CutAt(File, end.QuadPart);
    SetLastError(error);
    return false;
}

bool RewriteDataFile(const std::string& Path, TFileKind Kind, const void* Records, std::size_t Count, DWORD Size) {
    // The old file is only replaced by a complete new one: a write cut short
    // (a full disk) must not leave the reader of the list with nothing.
    const std::string fresh = Path + ".tmp";
    TFileHandle file(OpenDataFile(fresh, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
    if (!file.Valid()) return false;
    const HANDLE f = file.Get();
    const TFileHeader h = MakeFileHeader(Kind);
    bool ok = WriteAll(f, &h, sizeof h);
    const auto* p = static_cast<const uint8_t*>(Records);
    for (std::size_t i = 0; ok && i < Count; ++i) ok = WriteAll(f, p + i * Size, Size);
    // On the disk before it takes the old one's place, so that a power loss
    // right after the replacement finds the new list whole.
    ok = ok && FlushFileBuffers(f);
    DWORD error = GetLastError();
    file.Reset();  // no file in use can take the old one's place
    if (ok) {
        ok = MoveFile1251(fresh, Path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        error = GetLastError();
    }
    if (!ok) {
        DeleteFile1251(fresh);
        SetLastError(error);
    }
    return ok;
}

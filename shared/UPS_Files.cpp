#include "shared/UPS_Files.h"

#include <string_view>

TFileHeader MakeFileHeader(TFileKind Kind) {
    TFileHeader h;
    static_assert(sizeof FileSignature == sizeof h.FSignature);
    std::memcpy(h.FSignature, FileSignature, sizeof h.FSignature);
    h.FVersion = FileVersion;
    h.FKind = Kind;
    h.FRevision = FileRevision;
    return h;
}

bool AcceptFileHeader(std::span<const uint8_t> Bytes, TFileKind Kind) {
    if (Bytes.size() < FileHeaderSize) return false;
    TFileHeader h;
    std::memcpy(&h, Bytes.data(), sizeof h);
    // The signature counts up to its first zero byte; six letters without one
    // make a six-letter text, which is no match either.
    const std::string_view sig(h.FSignature, strnlen(h.FSignature, sizeof h.FSignature));
    return sig == std::string_view(FileSignature) && h.FVersion <= FileVersion && h.FKind == Kind &&
           h.FRevision == FileRevision;
}

uint64_t WholeRecordsLength(uint64_t Size, std::size_t RecordSize) {
    if (Size <= FileHeaderSize || RecordSize == 0) return Size;
    return Size - (Size - FileHeaderSize) % RecordSize;
}

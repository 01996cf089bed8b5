// Records and data-file images as the tests write them for the programs:
// byte for byte as the programs store them, every field a test does not name
// zero.  No platform call: the native tests use them too.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "shared/UPS_Files.h"
#include "shared/UPS_Types.h"

// A 10-byte data-file header with every field given; the signature is padded
// with zeros to its six bytes.
inline std::string Header(uint16_t version = 43, uint8_t kind = 3, uint8_t revision = 2,
                          const std::string& sig = "Ravek") {
    std::string h = sig;
    h.resize(6, '\0');
    h += static_cast<char>(version & 0xFF);
    h += static_cast<char>(version >> 8);
    h += static_cast<char>(kind);
    h += static_cast<char>(revision);
    return h;
}

template <class Rec> std::string BytesOf(const Rec& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// A data file: the header (by default the one the programs write for the
// records' kind), then the records.
template <class Rec> std::string FileImage(const std::vector<Rec>& records,
                                           const std::string& header = Header(43, FileKindOf<Rec>::Value, 2)) {
    std::string bytes = header;
    for (const Rec& r : records) bytes += BytesOf(r);
    return bytes;
}
template <class Rec> std::string FileImage(std::initializer_list<Rec> records,
                                           const std::string& header = Header(43, FileKindOf<Rec>::Value, 2)) {
    return FileImage(std::vector<Rec>(records), header);
}

// An enabled rule.
inline TEventRec Rule(uint32_t id, TEventKind kind, TActionKind action, const std::string& parameter = "",
                      const std::string& expression = "") {
    TEventRec r{};
    r.FId = id;
    r.FKind = kind;
    r.FAction = action;
    r.FParameter.Assign(parameter);
    r.FExpression.Assign(expression);
    r.FEnabled = 1;
    return r;
}

inline TCommandRec Command(uint32_t id, TCommandCode code, const std::string& description = "",
                           const std::string& parameter = "") {
    TCommandRec c{};
    c.FId = id;
    c.FCode = code;
    c.FDescription.Assign(description);
    c.FParameter.Assign(parameter);
    return c;
}

inline TLogRec LogRec(TLogKind kind, const std::string& text, double time = 0, const std::string& source = "") {
    TLogRec r;
    std::memset(&r, 0, sizeof r);
    r.FKind = kind;
    r.FTime = time;
    r.FSource.Assign(source);
    r.FText.Assign(text);
    return r;
}

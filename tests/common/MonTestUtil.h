// Helpers of the monitor tests: unique suffixes, the data folder, file bytes,
// and a strict reader of the log file; the records and file images the tests
// write are in RecordTestUtil.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/UPS_Names.h"
#include "shared/UPS_Types.h"
#include "tests/common/RecordTestUtil.h"

// A "/Suffix" value no other test (nor a real installation) uses.
std::string UniqueSuffix(const char* tag);
// The data folder of a suffix, with its trailing backslash.
std::string DataFolderOf(const std::string& suffix);

bool FileThere(const std::string& path);
std::string ReadBytes(const std::string& path);  // empty when missing
void WriteBytes(const std::string& path, const std::string& bytes);
void RemoveTree(const std::string& path);

struct ParsedLog {
    bool valid = false;   // header right, whole records, every record plausible
    std::string problem;  // why not
    std::vector<TLogRec> records;
};
// Checks the header, that the body is whole 211-byte records, and each record:
// kind 0..4, string lengths within their fields, zeros after the used length,
// a time within the last hour.
ParsedLog ParseLog(const std::string& bytes);
std::string TextOf(const TLogRec& r);
std::string SourceOf(const TLogRec& r);
// The texts of all records, in order.
std::vector<std::string> Texts(const ParsedLog& log);

// The current local time as a day count since 30 December 1899.
double NowDays();

// Profile (ini) files over the platform's profile functions.
//  - integers as decimal text; a value that is no number reads as the default;
//  - Booleans written 1/0 and read as integers (non-zero is true);
//  - a missing key gives the default;
//  - the name should be a full path: the platform looks for a bare name in the
//    Windows folder.
#pragma once

#include <string>

#include "base/Classes.h"
#include "base/SysUtils.h"

class EIniFileException : public Exception {
public:
    explicit EIniFileException(std::string msg) : Exception(std::move(msg)) {}
};

class TIniFile : public TObject {
public:
    explicit TIniFile(std::string fileName);
    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    // Dates and times in the user's locale formats (short date, long time);
    // a missing or unreadable value gives the default.
    double ReadDateTime(const std::string& section, const std::string& key, double def) const;
    double ReadDate(const std::string& section, const std::string& key, double def) const;
    double ReadTime(const std::string& section, const std::string& key, double def) const;

    // A failed write raises EIniFileException("Unable to write to " + file name).
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteDateTime(const std::string& section, const std::string& key, double value);
    void WriteDate(const std::string& section, const std::string& key, double value);
    void WriteTime(const std::string& section, const std::string& key, double value);

private:
    std::string FFileName;
};

/*
 * Reads and writes keys of a profile file through the platform's wide profile calls. Every typed
 * reader goes through ReadString with an empty default, parses the text itself and falls back to
 * its own default when parsing fails. Every typed writer formats its value first and hands the
 * text to WriteString, so a failed write of any type raises EIniFileException. Section, key and
 * value are converted between the system code page and wide text, while the file name is converted
 * from 1251.
 */
#include "base/IniFiles.h"

#include <windows.h>

#include <climits>
#include <vector>

#include "base/DateText.h"
#include "base/Text.h"

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

// The file's name is a path in 1251, as all paths are; sections, keys and
// values are kept by the platform in the system code page (base/Text.h).
std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    const std::wstring wsection = SystemCodePageToWide(section), wkey = SystemCodePageToWide(key),
                       wdef = SystemCodePageToWide(def), file = Cp1251ToWide(FFileName);
    // The platform cuts a value that does not fit; grow until it fits.
    std::vector<wchar_t> buf(2048);
    for (;;) {
        const DWORD n = GetPrivateProfileStringW(wsection.c_str(), wkey.c_str(), wdef.c_str(), buf.data(),
                                                 static_cast<DWORD>(buf.size()), file.c_str());
        // n counts the characters copied without the terminator, and a cut value comes back as
        // size minus one. So n + 1 < size proves the value fitted; a value exactly one shorter
        // than the buffer is read again in a larger one. The buffer stops growing once it holds
        // 16,777,216 units, and the text is then returned as it stands.
        if (n + 1 < buf.size() || buf.size() >= (1u << 24))
            return WideToSystemCodePage(std::wstring_view(buf.data(), n));
        // Buffer sizes run 2048, 8192, 32768 and so on.
        buf.resize(buf.size() * 4);
    }
}

namespace {
// Optional sign and decimal digits, nothing else (the platform has trimmed blanks).
bool ParseInt(const std::string& s, int& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        // Digits stop being read once v passes INT_MAX + 1, so v cannot overflow. INT_MAX + 1 is
        // still allowed so that "-2147483648" can be negated into range.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    // Unsigned "2147483648" or "+2147483648" passes the loop but is refused here.
    if (v > INT_MAX || v < INT_MIN) return false;
    value = static_cast<int>(v);
    return true;
}
}  // namespace

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    int v;
    // A missing key reads as "", and ParseInt refuses it because no digits follow, so the default
    // is returned. Blanks around the number are trimmed first.
    return ParseInt(Trim(ReadString(section, key, "")), v) ? v : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    // The default travels as 1 or 0. Any non-zero number, such as "2" or "-1", reads as true. Text
    // that is no number, such as "yes", gives back def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadDateTime(const std::string& section, const std::string& key, double def) const {
    double v;
    // Missing key reads as "", and anything TryStrToDateTime refuses gives def.
    return TryStrToDateTime(ReadString(section, key, ""), v) ? v : def;
}

double TIniFile::ReadDate(const std::string& section, const std::string& key, double def) const {
    double v;
    return TryStrToDate(ReadString(section, key, ""), v) ? v : def;
}

double TIniFile::ReadTime(const std::string& section, const std::string& key, double def) const {
    double v;
    return TryStrToTime(ReadString(section, key, ""), v) ? v : def;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (!WritePrivateProfileStringW(SystemCodePageToWide(section).c_str(), SystemCodePageToWide(key).c_str(),
                                    SystemCodePageToWide(value).c_str(), Cp1251ToWide(FFileName).c_str()))
        throw EIniFileException("Unable to write to " + FFileName);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    // "1" and "0" read back through ReadInteger in ReadBool.
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteDateTime(const std::string& section, const std::string& key, double value) {
    WriteString(section, key, DateTimeToStr(value));
}

void TIniFile::WriteDate(const std::string& section, const std::string& key, double value) {
    WriteString(section, key, DateToStr(value));
}

void TIniFile::WriteTime(const std::string& section, const std::string& key, double value) {
    WriteString(section, key, TimeToStr(value));
}

/*
 * Platform-free helpers for the monitor object: range-checked conversions of profile integers, a
 * left trim, file-name extraction, device-log escaping and the fatal-error box text.
 */
#include "monitor/UPS_ObjPure.h"

#include "base/SysUtils.h"

uint32_t SettingCardinal(int value) { return CheckedCast<uint32_t>(value); }

uint16_t SettingWord(int value) { return CheckedCast<uint16_t>(value); }

std::string TrimLeftBlanks(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    return std::string(s.substr(b));
}

std::string ExtractFileName(std::string_view path) {
    std::size_t p = path.find_last_of("\\/:");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string EscapeDevLogText(std::string_view text) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2 + 4);
    bool inRun = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A carriage return anywhere but last is escaped, so "A\r\rB" gives "A[$0D0D]B".
        const bool plain = (c >= 32 && c <= 126) || (c == 13 && i + 1 == text.size());
        if (plain) {
            if (inRun) out += ']';
            inRun = false;
            out += static_cast<char>(c);
        } else {
            // Adjacent unprintable bytes share one bracket: "A\x01\x02B" gives "A[$0102]B".
            if (!inRun) out += "[$";
            inRun = true;
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    // Closes a run that reaches the end of the text.
    if (inRun) out += ']';
    return out;
}

std::string FatalErrorText(std::string_view message) {
    std::string t = "Произошла фатальная ошибка: \"";
    t += message;
    t += "\"\r\rДальнейшая работа программы невозможна.";
    return t;
}

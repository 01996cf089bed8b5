// Wire conventions shared by the simulated UPS bridge, its stand-in platform
// libraries and the test-side client: pipe names, the command tokenizer and
// hexadecimal text.  Header-only; used by Windows programs of the test rig.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The HID interface class the stand-ins report (the platform's constant).
inline const GUID kHidGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// The setup class of HID devices, reported in every device information record.
inline const GUID kHidClassGuid = {0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};

// Environment variable naming the simulator the stand-ins talk to.
inline constexpr const char* kNameVariable = "UPSSIM_NAME";
inline constexpr const char* kDefaultName = "Default";

// Control pipe of a simulator: \\.\pipe\UpsSim.<name>
inline std::string ControlPipe(const std::string& name) { return "\\\\.\\pipe\\UpsSim." + name; }

// Device pipes carry the simulator and interface names, so that the stand-ins
// can tell from any handle which interface it belongs to:
//   \\.\pipe\UpsSim.<name>.<id>#hid#vid_xxxx&pid_xxxx#<devinst>#{hid class guid}
inline std::string DevicePipePrefix(const std::string& name, const std::string& id) {
    return "\\\\.\\pipe\\UpsSim." + name + "." + id + "#";
}

// Names and interface ids are plain words, so that they survive inside pipe names.
inline bool IsPlainWord(const std::string& s) {
    if (s.empty() || s.size() > 40) return false;
    for (unsigned char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
    return true;
}

// From a pipe's own name ("\UpsSim.<name>.<id>#..." as the file system reports
// it), the simulator and interface names.  False for anything else.
inline bool ParseDevicePipeName(std::string s, std::string& name, std::string& id) {
    auto p = s.find("UpsSim.");
    if (p == std::string::npos) return false;
    s = s.substr(p + 7);
    auto dot = s.find('.');
    auto hash = s.find('#');
    if (dot == std::string::npos || hash == std::string::npos || hash < dot) return false;
    name = s.substr(0, dot);
    id = s.substr(dot + 1, hash - dot - 1);
    return IsPlainWord(name) && IsPlainWord(id);
}

inline std::string ToUpperAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

inline std::string HexOf(const void* data, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    const auto* p = static_cast<const uint8_t*>(data);
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string HexOf(const std::vector<uint8_t>& v) { return HexOf(v.data(), v.size()); }

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hex text to bytes; blanks, ':' and ',' between digit pairs are allowed.
inline bool ParseHex(const std::string& s, std::vector<uint8_t>& out) {
    out.clear();
    int hi = -1;
    for (char c : s) {
        if (c == ' ' || c == ':' || c == ',' || c == '\t') {
            if (hi >= 0) return false;
            continue;
        }
        int d = HexDigit(c);
        if (d < 0) return false;
        if (hi < 0) {
            hi = d;
        } else {
            out.push_back(static_cast<uint8_t>(hi * 16 + d));
            hi = -1;
        }
    }
    return hi < 0;
}

// Splits one command line into words.  Double quotes group blanks into a word
// and may start anywhere in it (mfg="Some Name"); inside them \" \\ \n \t and
// \xHH are escapes.  "#" outside quotes starts a comment.
inline std::vector<std::string> Tokenize(const std::string& line) {
    std::vector<std::string> words;
    std::string cur;
    bool have = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < line.size()) {
                char e = line[++i];
                if (e == 'n')
                    cur += '\n';
                else if (e == 't')
                    cur += '\t';
                else if (e == 'x' && i + 2 < line.size() && HexDigit(line[i + 1]) >= 0 && HexDigit(line[i + 2]) >= 0) {
                    cur += static_cast<char>(HexDigit(line[i + 1]) * 16 + HexDigit(line[i + 2]));
                    i += 2;
                } else
                    cur += e;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = true;
            have = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (have) words.push_back(cur);
            cur.clear();
            have = false;
        } else if (c == '#' && !have) {
            break;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have) words.push_back(cur);
    return words;
}

// Quotes a word so that Tokenize gives it back unchanged.
inline std::string Quote(const std::string& s) {
    std::string q = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
        } else if (c < 32) {
            q += "\\x" + HexOf(&c, 1);
        } else {
            q += static_cast<char>(c);
        }
    }
    return q + "\"";
}

// One request to a simulator's control pipe; false when it cannot be reached.
// The reply's first line is "OK..." or "ERR ...".
inline bool Transact(const std::string& name, const std::string& request, std::string& reply, DWORD timeoutMs = 5000) {
    std::vector<char> buf(1 << 20);
    DWORD got = 0;
    std::string pipe = ControlPipe(name);
    DWORD start = GetTickCount();
    for (;;) {
        if (CallNamedPipeA(pipe.c_str(), const_cast<char*>(request.data()), static_cast<DWORD>(request.size()),
                           buf.data(), static_cast<DWORD>(buf.size()), &got, timeoutMs)) {
            reply.assign(buf.data(), got);
            return true;
        }
        DWORD e = GetLastError();
        // Every instance busy for a moment: try again within the time allowed.
        if ((e == ERROR_PIPE_BUSY || e == ERROR_SEM_TIMEOUT) && GetTickCount() - start < timeoutMs) {
            Sleep(1);
            continue;
        }
        return false;
    }
}

inline bool ReplyOk(const std::string& reply) { return reply.compare(0, 2, "OK") == 0; }

}  // namespace sim

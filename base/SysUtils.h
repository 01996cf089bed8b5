// Exceptions and checked arithmetic of the class-library layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

// Base of every exception the system's own code raises or catches as "its" family.
class Exception : public std::exception {
public:
    explicit Exception(std::string msg) : FMessage(std::move(msg)) {}
    const std::string& Message() const { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception("Integer overflow") {}
};

class EListError : public Exception {
public:
    explicit EListError(std::string msg) : Exception(std::move(msg)) {}
};

class EConvertError : public Exception {
public:
    explicit EConvertError(std::string msg) : Exception(std::move(msg)) {}
};

// Blanks and control characters (every byte up to ' ') off both ends.  Bytes
// are compared unsigned: the upper half of code page 1251 is letters.
inline std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// a..z to A..Z; every other byte stays as it is.
inline std::string UpperCaseAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// The value of a hexadecimal digit of either case, or -1 for any other
// character (bytes, or the units of a wide text).
template <class Char> constexpr int HexDigit(Char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Count bytes as pairs of upper-case hexadecimal digits without separators.
inline std::string HexText(const void* Buf, std::size_t Count) {
    static const char Digits[] = "0123456789ABCDEF";
    const auto* b = static_cast<const uint8_t*>(Buf);
    std::string s;
    s.reserve(Count * 2);
    for (std::size_t i = 0; i < Count; ++i) {
        s += Digits[b[i] >> 4];
        s += Digits[b[i] & 15];
    }
    return s;
}

// Integer arithmetic that stops with a run-time error instead of wrapping.
template <class T> T CheckedAdd(T a, T b) {
    static_assert(std::is_integral_v<T>);
    T r;
    if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
    return r;
}
template <class T> T CheckedSub(T a, T b) {
    static_assert(std::is_integral_v<T>);
    T r;
    if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow();
    return r;
}
template <class T> T CheckedMul(T a, T b) {
    static_assert(std::is_integral_v<T>);
    T r;
    if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
    return r;
}
// Conversion that must keep the value (a range check).
template <class To, class From> To CheckedCast(From v) {
    static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
    To r = static_cast<To>(v);
    if (static_cast<From>(r) != v || ((r < To{}) != (v < From{}))) throw ERangeError();
    return r;
}
// Index into [0, count): anything else is a range error.
inline std::size_t CheckedIndex(long long index, std::size_t count) {
    if (index < 0 || static_cast<unsigned long long>(index) >= count) throw ERangeError();
    return static_cast<std::size_t>(index);
}

#ifdef _WIN32
// The platform's file system, for both programs.

// The folder of the running program's file, with its trailing backslash;
// empty when the platform cannot tell.
std::string ProgramFolder();

// Whether Name is an existing file, and not a folder.
bool FileExists(const std::string& Name);
// Whether Name is an existing folder.
bool DirectoryExists(const std::string& Name);
#endif

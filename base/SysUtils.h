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

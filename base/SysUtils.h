// Exceptions and checked arithmetic of the class-library layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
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

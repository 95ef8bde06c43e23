// The bits of one trivially copyable value as another type of the same size: std::bit_cast
// where the library has it, a byte copy where it does not (the browser build's library).
#pragma once
#include <cstring>
#include <type_traits>
#if __has_include(<bit>)
#include <bit>
#endif

template <class To, class From>
To BitCast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "BitCast needs types of one size");
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
#if defined(__cpp_lib_bit_cast) && __cpp_lib_bit_cast >= 201806L
    return std::bit_cast<To>(from);
#else
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
#endif
}

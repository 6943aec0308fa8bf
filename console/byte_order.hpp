#pragma once

// Eight bytes of text moved as one 64-bit integer: the one place that knows the machine's byte
// order. In these integers the first byte of the text is always the lowest byte, so the
// arithmetic on them reads the same on every machine.

#include <bit>
#include <cstdint>
#include <cstring>

namespace arrtools::detail {

// The bytes of `value` in reverse order; compilers make this one instruction.
constexpr std::uint64_t byte_swap(std::uint64_t value) noexcept {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) {
        swapped = (swapped << 8U) | (value & 0xFFU);
        value >>= 8U;
    }
    return swapped;
}

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "text is moved as integers in little- or big-endian order only");

// The eight bytes at `p`, the first of them in the lowest byte.
inline std::uint64_t load_text(const char* p) noexcept {
    std::uint64_t value = 0;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        value = byte_swap(value);
    }
    return value;
}

// Stores `text` at `p` as eight bytes, its lowest byte first.
inline void store_text(char* p, std::uint64_t text) noexcept {
    if constexpr (std::endian::native == std::endian::big) {
        text = byte_swap(text);
    }
    std::memcpy(p, &text, sizeof text);
}

}  // namespace arrtools::detail

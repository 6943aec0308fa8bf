#pragma once

// The reader's fast path: which bytes of a block of input are blanks, and the value of a run of
// decimal digits. Each comes in several forms:
// - plain: byte by byte; this defines what the others compute;
// - swar: eight bytes at a time in 64-bit integer registers, on any machine and byte order;
// - sse2: sixteen bytes at a time in x86-64 vector registers.
// Every form must agree with the plain one. `native` names the form the reader uses: SSE2 where
// the build targets x86-64, unless it was configured ARRTOOLS_PORTABLE, and SWAR elsewhere.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_order.hpp"

#if defined(__x86_64__) && defined(__SSE2__) && !defined(ARRTOOLS_PORTABLE)
#define ARRTOOLS_HAVE_SSE2 1
#include <emmintrin.h>
#endif

namespace arrtools::detail {

constexpr bool is_blank(char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// The reader scans its input in blocks of this many bytes.
constexpr std::size_t block_size = 64;

// The most digits digits_value takes; more cannot make a 32-bit value without leading zeros.
constexpr unsigned max_value_digits = 10;

// What digits_value gives when a byte is not a digit: more than any 32-bit magnitude.
constexpr std::uint64_t not_digits = UINT64_MAX;

// Loaded at offset `count`, the last `count` of its sixteen bytes are all ones.
inline constexpr std::array<char, 32> last_bytes_mask = [] {
    std::array<char, 32> mask{};
    for (std::size_t i = 16; i < mask.size(); ++i) {
        mask[i] = static_cast<char>(0xFF);
    }
    return mask;
}();

namespace plain {

// Bit i is set when byte i of the block at `p` is a blank.
constexpr std::uint64_t blank_mask(const char* p) noexcept {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < block_size; ++i) {
        mask |= static_cast<std::uint64_t>(is_blank(p[i])) << i;
    }
    return mask;
}

// The value of the `count` (1 to max_value_digits) bytes that end just before `end`, read as
// decimal digits, or not_digits when one of them is not a digit. The sixteen bytes before `end`
// may be read.
constexpr std::uint64_t digits_value(const char* end, unsigned count) noexcept {
    std::uint64_t value = 0;
    for (const char* p = end - count; p != end; ++p) {
        if (!is_digit(*p)) {
            return not_digits;
        }
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    return value;
}

}  // namespace plain

namespace swar {

// Byte i of a constant: each byte `byte`.
constexpr std::uint64_t every_byte(unsigned char byte) noexcept {
    return 0x0101'0101'0101'0101U * byte;
}

constexpr std::uint64_t high_bits = every_byte(0x80);
constexpr std::uint64_t low_bits = every_byte(0x7F);

// The 8x8 bit matrix whose bit 8i + k is row i, column k, transposed: bit 8i + k moves to
// bit 8k + i. Three rounds swap ever larger blocks across the diagonal.
constexpr std::uint64_t transpose_bits(std::uint64_t bits) noexcept {
    std::uint64_t t = (bits ^ (bits >> 7U)) & 0x00AA'00AA'00AA'00AAU;
    bits ^= t ^ (t << 7U);
    t = (bits ^ (bits >> 14U)) & 0x0000'CCCC'0000'CCCCU;
    bits ^= t ^ (t << 14U);
    t = (bits ^ (bits >> 28U)) & 0x0000'0000'F0F0'F0F0U;
    bits ^= t ^ (t << 28U);
    return bits;
}

// Each byte's high bit set when it is a blank: a byte below 0x80 whose low seven bits are
// '\t' to '\r' or ' '. On those seven bits the sums and differences below stay within their
// byte, so no byte disturbs its neighbour.
constexpr std::uint64_t blank_bytes(std::uint64_t bytes) noexcept {
    const std::uint64_t low = bytes & low_bits;
    // Adding 0x80 - '\t' reaches 0x80 from '\t' up, adding 0x80 - '\r' - 1 from past '\r' up:
    // the high bits differ exactly from '\t' to '\r'.
    const std::uint64_t control =
        (low + every_byte(0x80 - '\t')) ^ (low + every_byte(0x80 - '\r' - 1));
    // 0x80 less a byte of at most 0x7F keeps the high bit only when the byte is 0.
    const std::uint64_t space = high_bits - (low ^ every_byte(' '));
    // (x | bytes) ^ bytes is x without the bytes that are 0x80 or more.
    return (((control | space) | bytes) ^ bytes) & high_bits;
}

inline std::uint64_t blank_mask(const char* p) noexcept {
    // The flag of byte i of word k, at bit 8i + 7, shifted down to bit 8i + k; one transpose
    // then puts it at bit 8k + i, the byte's place in the block.
    std::uint64_t flags = 0;
    for (std::size_t word = 0; word < 8; ++word) {
        flags |= blank_bytes(load_text(p + 8 * word)) >> (7 - word);
    }
    return transpose_bits(flags);
}

// The value of eight digits of 0 to 9, the first (most significant) in the lowest byte: digit
// pairs joined with 10 in place, then the four pairs weighted 10^6, 10^4, 10^2 and 1 by two
// multiplications whose sums meet in the upper half.
constexpr std::uint64_t eight_digits_value(std::uint64_t digits) noexcept {
    digits = digits * 10 + (digits >> 8U);
    constexpr std::uint64_t pairs_0_and_2 = 0x0000'00FF'0000'00FFU;
    return ((digits & pairs_0_and_2) * 0x000F'4240'0000'0064U +
            ((digits >> 16U) & pairs_0_and_2) * 0x0000'2710'0000'0001U) >>
           32U;
}

inline std::uint64_t digits_value(const char* end, unsigned count) noexcept {
    // The eight bytes before `end`, each byte before the digits made '0', so that they are eight
    // digits with leading zeros. Digits only: adding 0x46 leaves a byte's high bit clear only
    // when it is at most '9', and subtracting '0' only when it is at least '0'; a borrow or
    // carry reaches a byte only from a lower byte that is itself flagged.
    const std::uint64_t zeros = every_byte('0');
    const std::uint64_t keep_back = load_text(last_bytes_mask.data() + count + 8);
    const std::uint64_t back = (load_text(end - 8) & keep_back) | (zeros & ~keep_back);
    const std::uint64_t back_digits = back - zeros;
    std::uint64_t flags = (back + every_byte(0x46)) | back_digits;
    std::uint64_t value = eight_digits_value(back_digits);
    // Up to two more digits lie in the last bytes of the eight before those: a branch that
    // follows the data's digit counts, which are alike from one value to the next.
    static_assert(max_value_digits <= 10);
    if (count > 8) {
        const std::uint64_t keep_front = load_text(last_bytes_mask.data() + count);
        const std::uint64_t front = (load_text(end - 16) & keep_front) | (zeros & ~keep_front);
        const std::uint64_t front_digits = front - zeros;
        flags |= (front + every_byte(0x46)) | front_digits;
        value += (((front_digits >> 48U) & 0xFFU) * 10 + (front_digits >> 56U)) * 100'000'000;
    }
    return (flags & high_bits) == 0 ? value : not_digits;
}

}  // namespace swar

#if defined(ARRTOOLS_HAVE_SSE2)
namespace sse2 {

inline std::uint64_t blank_mask(const char* p) noexcept {
    // ' ', or '\t' to '\r': the bytes that '\t' subtracted from (with wrap-around) leaves at
    // most 4. Sixteen bytes at a time.
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i control_span = _mm_set1_epi8('\r' - '\t');
    std::uint64_t mask = 0;
    for (std::size_t offset = 0; offset < block_size; offset += 16) {
        __m128i bytes;
        std::memcpy(&bytes, p + offset, sizeof bytes);
        const __m128i from_tab = _mm_sub_epi8(bytes, tab);
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(from_tab, control_span), from_tab);
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(bytes, space), control);
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(blank)))
                << offset;
    }
    return mask;
}

// Loads the sixteen bytes before `end`: 16 - count of them lie before the digits.
inline std::uint64_t digits_value(const char* end, unsigned count) noexcept {
    __m128i window;
    std::memcpy(&window, end - 16, sizeof window);
    __m128i keep;
    std::memcpy(&keep, last_bytes_mask.data() + count, sizeof keep);
    // Each byte of the digits becomes its digit value and every byte before them zero, so the
    // sixteen bytes are one right-aligned number with leading zeros.
    const __m128i digits = _mm_and_si128(_mm_sub_epi8(window, _mm_set1_epi8('0')), keep);
    const __m128i nine = _mm_set1_epi8(9);
    const bool all_digits =
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(digits, nine), digits)) == 0xFFFF;
    // Neighbouring lanes are joined by multiply-adds: digit pairs with 10, then pairs of those
    // with 100 and with 10000, which leaves the value of bytes 0-7 and of bytes 8-15.
    const __m128i zero = _mm_setzero_si128();
    const __m128i by_10 = _mm_set1_epi32(0x0001'000A);
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), by_10),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), by_10));
    const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x0001'0064));
    const __m128i halves =
        _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_set1_epi32(0x0001'2710));
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves));
    const std::uint64_t value = (both & 0xFFFF'FFFFU) * 100'000'000 + (both >> 32U);
    return all_digits ? value : not_digits;
}

}  // namespace sse2

namespace native = sse2;
#else
namespace native = swar;
#endif

// The longest token the fast path takes: a sign and max_value_digits digits.
constexpr unsigned max_token_length = max_value_digits + 1;

// Parses the token of `length` bytes at `p`: true, with the value stored, when it is an
// optional sign and at most max_value_digits decimal digits, with a value in the 32-bit signed
// range. Anything else is left to the careful path.
inline bool parse_token(const char* p, unsigned length, std::int32_t& value) noexcept {
    const char lead = *p;
    const bool negative = lead == '-';
    const unsigned count = length - static_cast<unsigned>(negative || lead == '+');
    if (count - 1U >= max_value_digits) {  // no digits, or more than a value can have
        return false;
    }
    const std::uint64_t magnitude = native::digits_value(p + length, count);
    if (magnitude > std::uint64_t{INT32_MAX} + static_cast<std::uint64_t>(negative)) {
        return false;
    }
    // Negated without a branch, as signs come in random order: (x ^ -1) + 1 is -x.
    const auto flip = 0U - static_cast<std::uint32_t>(negative);
    value = static_cast<std::int32_t>((static_cast<std::uint32_t>(magnitude) ^ flip) - flip);
    return true;
}

}  // namespace arrtools::detail

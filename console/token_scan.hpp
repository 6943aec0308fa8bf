#pragma once

// The reader's fast path: which bytes of a block of input are blanks, the value of a run of
// decimal digits, and the values of the tokens of a block. Each comes in several forms:
// - plain: byte by byte; this defines what the others compute;
// - swar: eight bytes at a time in 64-bit integer registers, on any machine and byte order;
// - sse2: sixteen bytes at a time in x86-64 vector registers;
// - avx2: thirty-two bytes at a time, and the tokens of a block two at a time;
// - avx512: the whole block at once, and the tokens of a block four at a time.
// Every form must agree with the plain one. The x86-64 forms beyond SSE2 are compiled for their
// instruction sets function by function, so that the build runs on any x86-64; the reader takes
// the best one the processor has (instruction_set.hpp). The forms as types, at the end, are what
// the reader's block loop is instantiated with.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_order.hpp"
#include "instruction_set.hpp"

#if defined(ARRTOOLS_HAVE_X86_FORMS)
#include <immintrin.h>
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

#if defined(ARRTOOLS_HAVE_X86_FORMS)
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
#endif

// The longest token the fast path takes: a sign and max_value_digits digits.
constexpr unsigned max_token_length = max_value_digits + 1;

// A token's sign, and how many bytes after it: its digits, if it is an integer.
struct TokenShape {
    bool negative;
    unsigned count;
};

inline TokenShape token_shape(const char* p, unsigned length) noexcept {
    const bool negative = *p == '-';
    return {negative, length - static_cast<unsigned>(negative || *p == '+')};
}

// Whether the magnitude fits the 32-bit signed range with the sign; if so, stores the value.
inline bool store_value(std::uint64_t magnitude, bool negative, std::int32_t& value) noexcept {
    if (magnitude > std::uint64_t{INT32_MAX} + static_cast<std::uint64_t>(negative)) {
        return false;
    }
    // Negated without a branch, as signs come in random order: (x ^ -1) + 1 is -x.
    const auto flip = 0U - static_cast<std::uint32_t>(negative);
    value = static_cast<std::int32_t>((static_cast<std::uint32_t>(magnitude) ^ flip) - flip);
    return true;
}

// Parses the token of `length` bytes at `p` with the form's digits_value: true, with the value
// stored, when it is an optional sign and at most max_value_digits decimal digits, with a value
// in the 32-bit signed range. Anything else is left to the careful path.
template <typename Form>
[[gnu::always_inline]] inline bool parse_token(const char* p, unsigned length,
                                               std::int32_t& value) noexcept {
    const TokenShape shape = token_shape(p, length);
    if (shape.count - 1U >= max_value_digits) {  // no digits, or more than a value can have
        return false;
    }
    return store_value(Form::digits_value(p + length, shape.count), shape.negative, value);
}

// The tokens of the block at `block`, in order from the lowest bit of `starts` (each bit the
// first byte of a token; `blanks` from blank_mask): parses each that a blank in the block ends
// and that parse_token takes, up to `room` of them, stopping at the first it does not take.
// Stores the values at `out`, clears their bits from `starts`, sets `end` to the end of the
// last, and returns how many it parsed. One token at a time, with the form's digits_value.
// A form that takes several at a time may store values beyond the last it takes, within
// `room`.
template <typename Form>
[[gnu::always_inline]] inline std::size_t take_tokens_one_by_one(
    const char* block, std::uint64_t blanks, std::uint64_t& starts, std::int32_t* out,
    std::size_t room, const char*& end) noexcept {
    std::size_t taken = 0;
    for (; starts != 0 && taken != room; starts &= starts - 1) {
        const auto at = static_cast<unsigned>(std::countr_zero(starts));
        const auto length = static_cast<unsigned>(std::countr_zero(blanks >> at));
        if (!parse_token<Form>(block + at, length, out[taken])) {
            break;
        }
        end = block + at + length;
        ++taken;
    }
    return taken;
}

#if defined(ARRTOOLS_HAVE_X86_FORMS)
namespace avx2 {

[[gnu::target("avx2")]] inline std::uint64_t blank_mask(const char* p) noexcept {
    // As sse2::blank_mask, thirty-two bytes at a time.
    const __m256i space = _mm256_set1_epi8(' ');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i control_span = _mm256_set1_epi8('\r' - '\t');
    std::uint64_t mask = 0;
    for (std::size_t offset = 0; offset < block_size; offset += 32) {
        __m256i bytes;
        std::memcpy(&bytes, p + offset, sizeof bytes);
        const __m256i from_tab = _mm256_sub_epi8(bytes, tab);
        const __m256i control =
            _mm256_cmpeq_epi8(_mm256_min_epu8(from_tab, control_span), from_tab);
        const __m256i blank = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, space), control);
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(blank)))
                << offset;
    }
    return mask;
}

// What take_tokens_one_by_one computes, two tokens at a time, each in one half of a vector:
// digits_value's steps once for both. It stops before a pair it cannot take whole (a token
// that parse_token would not take, or one no blank in the block ends) and sets `stopped`.
[[gnu::target("avx2,bmi,bmi2")]] inline std::size_t take_pairs(
    const char* block, std::uint64_t blanks, std::uint64_t& starts, std::int32_t* out,
    std::size_t room, const char*& end, bool& stopped) noexcept {
    std::size_t taken = 0;
    stopped = true;
    while (taken + 2 <= room) {
        const std::uint64_t rest = starts & (starts - 1);
        if (rest == 0) {
            stopped = starts != 0;
            break;
        }
        const auto first = static_cast<unsigned>(std::countr_zero(starts));
        const auto second = static_cast<unsigned>(std::countr_zero(rest));
        if ((blanks >> second) == 0) {
            break;  // the first ends before the second; the second goes on past the block
        }
        const auto first_length = static_cast<unsigned>(std::countr_zero(blanks >> first));
        const auto second_length = static_cast<unsigned>(std::countr_zero(blanks >> second));
        const TokenShape one = token_shape(block + first, first_length);
        const TokenShape two = token_shape(block + second, second_length);
        if (one.count - 1U >= max_value_digits || two.count - 1U >= max_value_digits) {
            break;
        }
        const char* const first_end = block + first + first_length;
        const char* const second_end = block + second + second_length;
        // As sse2::digits_value, for the two tokens side by side.
        __m128i low;
        __m128i high;
        std::memcpy(&low, first_end - 16, sizeof low);
        std::memcpy(&high, second_end - 16, sizeof high);
        const __m256i window = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        std::memcpy(&low, last_bytes_mask.data() + one.count, sizeof low);
        std::memcpy(&high, last_bytes_mask.data() + two.count, sizeof high);
        const __m256i keep = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        const __m256i digits =
            _mm256_and_si256(_mm256_sub_epi8(window, _mm256_set1_epi8('0')), keep);
        const __m256i nine = _mm256_set1_epi8(9);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(digits, nine), digits)) != -1) {
            break;
        }
        const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
        const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x0001'0064));
        const __m256i halves =
            _mm256_madd_epi16(_mm256_packus_epi32(quads, quads), _mm256_set1_epi32(0x0001'2710));
        const __m256i values =
            _mm256_add_epi64(_mm256_mul_epu32(halves, _mm256_set1_epi64x(100'000'000)),
                             _mm256_srli_epi64(halves, 32));
        const auto first_value = static_cast<std::uint64_t>(_mm256_extract_epi64(values, 0));
        const auto second_value = static_cast<std::uint64_t>(_mm256_extract_epi64(values, 2));
        if (!store_value(first_value, one.negative, out[taken]) ||
            !store_value(second_value, two.negative, out[taken + 1])) {
            break;
        }
        taken += 2;
        end = second_end;
        starts = rest & (rest - 1);
    }
    return taken;
}

}  // namespace avx2

// GCC 12 takes the deliberately undefined vectors in some of its AVX-512 intrinsics' bodies for
// uninitialised values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace avx512 {

// Each byte of the block whether it is a blank, whether a digit, and whether a minus sign.
struct ByteClasses {
    std::uint64_t blanks;
    std::uint64_t digits;
    std::uint64_t signs;
    std::uint64_t minus;
};

[[gnu::target("avx512f,avx512bw")]] inline ByteClasses classify(__m512i bytes) noexcept {
    const __mmask64 control = _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('\t')),
                                                     _mm512_set1_epi8('\r' - '\t'));
    const __mmask64 minus = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('-'));
    return {
        .blanks = control | _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' ')),
        .digits = _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('0')),
                                         _mm512_set1_epi8(9)),
        .signs = minus | _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('+')),
        .minus = minus,
    };
}

[[gnu::target("avx512f,avx512bw")]] inline std::uint64_t blank_mask(const char* p) noexcept {
    return classify(_mm512_loadu_si512(p)).blanks;
}

// The values of up to four tokens: lane i of `ends` and `starts` (sixteen bytes each) holds
// the end and the start of token i in the block, all of whose bytes are digits, or a sign
// first. `digits` holds each digit's value and zero for every other byte of the block. Gives
// the magnitudes, one in the low 64 bits of each lane.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline __m512i four_magnitudes(
    __m512i digits, __m512i starts, __m512i ends) noexcept {
    // Byte j of a lane is the byte 16 - j before the token's end, kept when it is in the
    // token: each token right-aligned in its lane, its sign and the bytes before it zero.
    const __m512i before_end = _mm512_broadcast_i32x4(
        _mm_setr_epi8(-16, -15, -14, -13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1));
    const __m512i from = _mm512_add_epi8(ends, before_end);
    const __mmask64 in_token = _mm512_cmpge_epi8_mask(from, starts);
    const __m512i lanes = _mm512_maskz_permutexvar_epi8(in_token, from, digits);
    // Neighbouring digits joined by multiply-adds, as in sse2::digits_value: pairs with 10,
    // then with 100, then with 10000, which leaves the value of bytes 0-7 and of bytes 8-15
    // in the lane's first two 32-bit words, and the two then joined in 64 bits.
    const __m512i pairs = _mm512_maddubs_epi16(lanes, _mm512_set1_epi16(0x010A));
    const __m512i quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x0001'0064));
    const __m512i halves =
        _mm512_madd_epi16(_mm512_packus_epi32(quads, quads), _mm512_set1_epi32(0x0001'2710));
    return _mm512_add_epi64(_mm512_mul_epu32(halves, _mm512_set1_epi64(100'000'000)),
                            _mm512_srli_epi64(halves, 32));
}

// What take_tokens_one_by_one computes, for the tokens that end in the block, four at a time:
// their starts and ends gathered into byte lanes, their digits gathered into lanes and
// converted together. Where a token is not simple (a byte that is neither a digit nor a sign before
// one, more digits than a value can have, a value out of range), it stops before it and sets
// `stopped`: take_tokens_one_by_one takes over there. Where each token is simple, which is
// what branches predict, where the next block starts depends on the byte classes alone, not
// on the conversion.
[[gnu::target(
    "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")]] inline std::size_t
take_fours(const char* block, std::uint64_t blanks, std::uint64_t& starts, std::int32_t* out,
           std::size_t room, const char*& end, bool& stopped) noexcept {
    const __m512i bytes = _mm512_loadu_si512(block);
    const ByteClasses classes = classify(bytes);
    // Every byte that may stand in a simple token; a sign only first, before a digit.
    const std::uint64_t simple = classes.digits | (classes.signs & starts & (classes.digits >> 1U));
    // Eleven digits in a row, from each place: too many for the fast path.
    const std::uint64_t two = classes.digits & (classes.digits >> 1U);
    const std::uint64_t four = two & (two >> 2U);
    const std::uint64_t eight = four & (four >> 4U);
    const std::uint64_t eleven = eight & (two >> 8U) & (classes.digits >> 10U);
    const std::uint64_t stop = (~(simple | blanks)) | eleven;
    // The token ends, a blank after a byte that is not; of them, those up to the first byte
    // that stops the fast path: their tokens lie wholly before it.
    const std::uint64_t all_ends = blanks & (~blanks << 1U);
    const std::uint64_t ends =
        _bzhi_u64(all_ends, static_cast<unsigned>(std::countr_zero(stop)) + 1U);
    stopped = ends != all_ends;
    const auto complete = static_cast<std::size_t>(std::popcount(ends));
    const std::size_t count = complete < room ? complete : room;
    if (count == 0) {
        return 0;
    }
    const __m512i places = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i start_places = _mm512_maskz_compress_epi8(starts, places);
    const __m512i end_places = _mm512_maskz_compress_epi8(ends, places);
    const __m512i digits = _mm512_maskz_sub_epi8(classes.digits, bytes, _mm512_set1_epi8('0'));
    const std::uint64_t negative = _pext_u64(classes.minus, starts);
    // Lane i takes byte i of the gathered places; each group of four the next four.
    __m512i token_of_lane =
        _mm512_set_epi64(0x0303'0303'0303'0303, 0x0303'0303'0303'0303, 0x0202'0202'0202'0202,
                         0x0202'0202'0202'0202, 0x0101'0101'0101'0101, 0x0101'0101'0101'0101, 0, 0);
    const __m512i low_words = _mm512_setr_epi32(0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    std::size_t taken = count;
    for (std::size_t group = 0; group < count; group += 4) {
        const __m512i magnitudes =
            four_magnitudes(digits, _mm512_permutexvar_epi8(token_of_lane, start_places),
                            _mm512_permutexvar_epi8(token_of_lane, end_places));
        const std::size_t left = count - group;
        const auto lanes = static_cast<unsigned>(left < 4 ? left : 4);
        const auto minus = static_cast<__mmask8>((negative >> group) & 0xFU);
        // A magnitude's limit: 2^31 - 1, or 2^31 for a negative value. The limits sit at the
        // even 64-bit words, beside the lanes' magnitudes.
        const __m512i limits = _mm512_mask_add_epi64(
            _mm512_set1_epi64(INT32_MAX), static_cast<__mmask8>(_pdep_u64(minus, 0x55U)),
            _mm512_set1_epi64(INT32_MAX), _mm512_set1_epi64(1));
        const auto over = static_cast<unsigned>(
            _pext_u64(_mm512_cmpgt_epu64_mask(magnitudes, limits), 0x55U) & ((1U << lanes) - 1U));
        __m128i values = _mm512_castsi512_si128(_mm512_permutexvar_epi32(low_words, magnitudes));
        values = _mm_mask_sub_epi32(values, minus, _mm_setzero_si128(), values);
        // All four lanes stored while there is room for them: what lies beyond the tokens is
        // overwritten by the values that follow.
        if (group + 4 <= room) {
            std::memcpy(out + group, &values, sizeof values);
        } else {
            _mm_mask_storeu_epi32(out + group, static_cast<__mmask8>((1U << lanes) - 1U), values);
        }
        if (over != 0) [[unlikely]] {
            taken = group + static_cast<unsigned>(std::countr_zero(over));
            stopped = true;
            break;
        }
        token_of_lane = _mm512_add_epi8(token_of_lane, _mm512_set1_epi8(4));
    }
    if (taken != 0) {
        end = block + std::countr_zero(_pdep_u64(std::uint64_t{1} << (taken - 1), ends));
        starts = _pdep_u64(~std::uint64_t{0} << taken, starts);
    }
    return taken;
}

}  // namespace avx512
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// The forms as types, for the reader's block loop to be instantiated with. Each names its
// instruction set, blank_mask, digits_value, and take_tokens: for most, the tokens of a block
// one by one with its digits_value.
template <InstructionSet Set, auto BlankMask, auto DigitsValue>
struct OneByOneForm {
    static constexpr auto set = Set;
    static constexpr auto blank_mask = BlankMask;
    static constexpr auto digits_value = DigitsValue;
    [[gnu::always_inline]] static std::size_t take_tokens(const char* block, std::uint64_t blanks,
                                                          std::uint64_t& starts, std::int32_t* out,
                                                          std::size_t room,
                                                          const char*& end) noexcept {
        return take_tokens_one_by_one<OneByOneForm>(block, blanks, starts, out, room, end);
    }
};

using PlainForm = OneByOneForm<InstructionSet::swar, plain::blank_mask, plain::digits_value>;
using SwarForm = OneByOneForm<InstructionSet::swar, swar::blank_mask, swar::digits_value>;

#if defined(ARRTOOLS_HAVE_X86_FORMS)
using Sse2Form = OneByOneForm<InstructionSet::sse2, sse2::blank_mask, sse2::digits_value>;

// The tokens several at a time with `Wide`, and one by one from where it stops.
template <InstructionSet Set, auto BlankMask, auto Wide>
struct WideForm {
    static constexpr auto set = Set;
    static constexpr auto blank_mask = BlankMask;
    static constexpr auto digits_value = sse2::digits_value;
    [[gnu::always_inline]] static std::size_t take_tokens(const char* block, std::uint64_t blanks,
                                                          std::uint64_t& starts, std::int32_t* out,
                                                          std::size_t room,
                                                          const char*& end) noexcept {
        bool stopped = false;
        const std::size_t taken = Wide(block, blanks, starts, out, room, end, stopped);
        if (!stopped) [[likely]] {
            return taken;
        }
        return taken + take_tokens_one_by_one<WideForm>(block, blanks, starts, out + taken,
                                                        room - taken, end);
    }
};

using Avx2Form = WideForm<InstructionSet::avx2, avx2::blank_mask, avx2::take_pairs>;
using Avx512Form = WideForm<InstructionSet::avx512, avx512::blank_mask, avx512::take_fours>;
#endif

}  // namespace arrtools::detail

#pragma once

// The form in x86-64's 32-byte vectors, with BMI1 and BMI2: the reader thirty-two bytes at a time
// and the tokens of a block two at a time, the writer eight values at a time. Compiled for those
// instructions in this file alone, so that the build runs on any x86-64; the table of forms
// calls it only where runs_here() says the processor has them.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "forms/sse2.hpp"
#include "int_reader.hpp"
#include "output_writer.hpp"
#include "token_scan.hpp"

#if defined(ARRTOOLS_X86_FORMS)
#include <immintrin.h>

namespace arrtools::detail::avx2 {

inline bool runs_here() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2");
}

}  // namespace arrtools::detail::avx2

// Every function from here to the end of the file is compiled for these instructions.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif

namespace arrtools::detail::avx2 {

// The reader's primitives.

inline std::uint64_t blank_mask(const char* p) noexcept {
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
inline std::size_t take_pairs(const char* block, std::uint64_t blanks, std::uint64_t& starts,
                              std::int32_t* out, std::size_t room, const char*& end,
                              bool& stopped) noexcept {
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

using Reader = WideForm<blank_mask, sse2::digits_value, take_pairs>;

// The writer's.

// Each value's digits as tens and units of its two-digit parts, four values side by side, one
// to each 64-bit lane: its magnitude split into the parts above and below 10^8, the lower into
// two of four digits, each of those into two of two digits, and those into tens and units.
// Byte 0 of a lane is zero, bytes 1 to 5 hold the ten digits, bytes 6 and 7 are zero.
struct TensAndUnits {
    __m256i tens;
    __m256i units;
};

inline TensAndUnits tens_and_units(__m128i values) noexcept {
    // Divisions by constants as multiplications and shifts, exact for 32-bit magnitudes.
    const __m256i magnitude = _mm256_cvtepu32_epi64(_mm_abs_epi32(values));
    const __m256i high = _mm256_srli_epi64(
        _mm256_mul_epu32(magnitude, _mm256_set1_epi64x(1'441'151'881)), 57);  // over 10^8
    const __m256i low =
        _mm256_sub_epi64(magnitude, _mm256_mul_epu32(high, _mm256_set1_epi64x(100'000'000)));
    const __m256i upper = _mm256_srli_epi64(
        _mm256_mul_epu32(low, _mm256_set1_epi64x(3'518'437'209)), 45);  // over 10^4
    const __m256i lower =
        _mm256_sub_epi64(low, _mm256_mul_epu32(upper, _mm256_set1_epi64x(10'000)));
    // Each value's 16-bit words: the parts above 10^8, 10^4 and 1.
    const __m256i words = _mm256_or_si256(_mm256_or_si256(high, _mm256_slli_epi64(upper, 16)),
                                          _mm256_slli_epi64(lower, 32));
    // Each word as two bytes: its hundreds (x * 5243 >> 19 is x / 100 below 43699), and the rest.
    const __m256i hundreds =
        _mm256_srli_epi16(_mm256_mulhi_epu16(words, _mm256_set1_epi16(5243)), 3);
    const __m256i pairs = _mm256_or_si256(
        hundreds,
        _mm256_slli_epi16(
            _mm256_sub_epi16(words, _mm256_mullo_epi16(hundreds, _mm256_set1_epi16(100))), 8));
    // Each byte's tens (x * 103 >> 10 is x / 10 below 179) and units.
    const __m256i low_bytes = _mm256_and_si256(pairs, _mm256_set1_epi16(0x00FF));
    const __m256i high_bytes = _mm256_srli_epi16(pairs, 8);
    const __m256i tens = _mm256_or_si256(
        _mm256_srli_epi16(_mm256_mullo_epi16(low_bytes, _mm256_set1_epi16(103)), 10),
        _mm256_slli_epi16(
            _mm256_srli_epi16(_mm256_mullo_epi16(high_bytes, _mm256_set1_epi16(103)), 10), 8));
    return {tens, _mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)))};
}

// Entry z moves the ten digits at bytes 2 to 11 and the blank after them z bytes to the front,
// dropping z leading zeros, and clears the rest.
inline constexpr std::array<std::array<char, 16>, 10> drop_zeros = [] {
    std::array<std::array<char, 16>, 10> shuffles{};
    for (std::size_t z = 0; z < shuffles.size(); ++z) {
        for (std::size_t i = 0; i < 16; ++i) {
            shuffles[z][i] = i <= 10 - z ? static_cast<char>(2 + z + i) : static_cast<char>(0x80);
        }
    }
    return shuffles;
}();

// Four values at a time: tens and units interleaved give each value's ten digits in a lane of
// its own, and a shuffle chosen by its count of leading zeros moves them to the front.
inline char* format_eight(char* out, const std::int32_t* values) noexcept {
    const __m256i layout = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 0, '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', ' ', 0, 0, 0));
    for (std::size_t half = 0; half < 8; half += 4) {
        __m128i given;
        std::memcpy(&given, values + half, sizeof given);
        const auto negative = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(given)));
        const TensAndUnits digits = tens_and_units(given);
        // Values 0 and 2 in the halves of the first, 1 and 3 in those of the second.
        const __m256i first = _mm256_unpacklo_epi8(digits.tens, digits.units);
        const __m256i second = _mm256_unpackhi_epi8(digits.tens, digits.units);
        for (std::size_t k = 0; k < 4; ++k) {
            const __m256i pair = k % 2 == 0 ? first : second;
            const __m256i text = _mm256_add_epi8(pair, layout);
            const auto zeros = static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(pair, _mm256_setzero_si256())));
            const unsigned lane_zeros = zeros >> (16 * (k / 2));
            const auto z = static_cast<std::size_t>(std::countr_zero((~lane_zeros >> 2U) | 0x200U));
            const __m128i lane =
                k < 2 ? _mm256_castsi256_si128(text) : _mm256_extracti128_si256(text, 1);
            __m128i shuffle;
            std::memcpy(&shuffle, drop_zeros[z].data(), sizeof shuffle);
            *out = '-';
            out += (negative >> k) & 1U;
            const __m128i shown = _mm_shuffle_epi8(lane, shuffle);
            std::memcpy(out, &shown, sizeof shown);
            out += 11 - z;
        }
    }
    return out;
}

// How many bytes from `out` a format_eight may overwrite.
inline constexpr std::size_t format_eight_reach = 112;

struct Writer {
    static constexpr int batch = 8;
    static constexpr std::size_t reach = format_eight_reach;
    static char* format(char* out, const std::int32_t* values) noexcept {
        return format_eight(out, values);
    }
};

// The reader's block loop and the writer's loop in this form, instantiated here so that they are
// compiled for its instructions, with every step of them inlined.
[[gnu::flatten]] inline ReadStatus read_values(IntReader& reader, std::int32_t* values,
                                               std::size_t count, std::size_t& stored) noexcept {
    return reader.read_values_in<Reader>(values, count, stored);
}

[[gnu::flatten]] inline void write_values(OutputWriter& writer, const std::int32_t* values,
                                          int count) noexcept {
    writer.write_values_in<Writer>(values, count);
}

}  // namespace arrtools::detail::avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif

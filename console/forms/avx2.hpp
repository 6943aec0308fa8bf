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

// The digits of two tokens, each in one half of a vector, as sse2::digits_value takes them: the
// `count` bytes before each end less '0', and zero before them.
inline __m256i pair_digits(const char* first_end, unsigned first_count, const char* second_end,
                           unsigned second_count) noexcept {
    __m128i low;
    __m128i high;
    std::memcpy(&low, first_end - 16, sizeof low);
    std::memcpy(&high, second_end - 16, sizeof high);
    const __m256i window = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    std::memcpy(&low, last_bytes_mask.data() + first_count, sizeof low);
    std::memcpy(&high, last_bytes_mask.data() + second_count, sizeof high);
    const __m256i keep = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    return _mm256_and_si256(_mm256_sub_epi8(window, _mm256_set1_epi8('0')), keep);
}

// The values of pair_digits' two runs of digits, in the low 64 bits of each half.
inline __m256i pair_magnitudes(__m256i digits) noexcept {
    const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x0001'0064));
    const __m256i halves =
        _mm256_madd_epi16(_mm256_packus_epi32(quads, quads), _mm256_set1_epi32(0x0001'2710));
    return _mm256_add_epi64(_mm256_mul_epu32(halves, _mm256_set1_epi64x(100'000'000)),
                            _mm256_srli_epi64(halves, 32));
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
        const __m256i digits = pair_digits(first_end, one.count, second_end, two.count);
        const __m256i nine = _mm256_set1_epi8(9);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(digits, nine), digits)) != -1) {
            break;
        }
        const __m256i values = pair_magnitudes(digits);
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

// Each byte of a block whether it is a digit, and whether a sign.
struct DigitsAndSigns {
    std::uint64_t digits;
    std::uint64_t signs;
};

inline DigitsAndSigns digits_and_signs(const char* p) noexcept {
    DigitsAndSigns classes{0, 0};
    for (std::size_t offset = 0; offset < block_size; offset += 32) {
        __m256i bytes;
        std::memcpy(&bytes, p + offset, sizeof bytes);
        const __m256i from_zero = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
        const __m256i digit =
            _mm256_cmpeq_epi8(_mm256_min_epu8(from_zero, _mm256_set1_epi8(9)), from_zero);
        const __m256i sign = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('-')),
                                             _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('+')));
        classes.digits |=
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(digit)))
            << offset;
        classes.signs |=
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(sign))) << offset;
    }
    return classes;
}

// What the block loop computes, over as many whole blocks as it can, each 64 bytes after the one
// before, as avx512::take_blocks does, the tokens two at a time: a token cut by a block's end is
// taken with the next block, from its start carried over.
inline void take_blocks(const char*& p, std::int32_t*& out,
                        const std::int32_t* const last) noexcept {
    const char* block = p;
    RunCarry carry;
    const char* cut_start = nullptr;
    for (;;) {
        const std::uint64_t blanks = blank_mask(block);
        const DigitsAndSigns classes = digits_and_signs(block);
        const bool cut_token_here = carry.blank_before == 0;
        const RunBlock run = run_block(blanks, classes.digits, classes.signs, carry);
        const auto count = static_cast<std::size_t>(std::popcount(run.whole));
        const auto room = static_cast<std::size_t>(last - out);
        const std::size_t wanted = count < room ? count : room;
        std::uint64_t ends = run.whole;
        std::uint64_t starts = run.starts;
        const char* next_start = cut_start;
        if (!cut_token_here) {
            next_start = block + std::countr_zero(starts);
            starts &= starts - 1;
        }
        std::size_t taken = 0;
        while (taken < wanted) {
            const char* const first_start = next_start;
            const char* const first_end = block + std::countr_zero(ends);
            ends &= ends - 1;
            next_start = block + std::countr_zero(starts);
            starts &= starts - 1;
            const bool both = taken + 1 < wanted;
            const char* const second_start = both ? next_start : first_start;
            const char* const second_end = both ? block + std::countr_zero(ends) : first_end;
            if (both) {
                ends &= ends - 1;
                next_start = block + std::countr_zero(starts);
                starts &= starts - 1;
            }
            const TokenShape one =
                token_shape(first_start, static_cast<unsigned>(first_end - first_start));
            const TokenShape two =
                token_shape(second_start, static_cast<unsigned>(second_end - second_start));
            if (one.count - 1U >= max_value_digits || two.count - 1U >= max_value_digits) {
                break;
            }
            const __m256i values =
                pair_magnitudes(pair_digits(first_end, one.count, second_end, two.count));
            if (!store_value(static_cast<std::uint64_t>(_mm256_extract_epi64(values, 0)),
                             one.negative, out[taken])) {
                break;
            }
            p = first_end;
            ++taken;
            if (both) {
                if (!store_value(static_cast<std::uint64_t>(_mm256_extract_epi64(values, 2)),
                                 two.negative, out[taken])) {
                    break;
                }
                p = second_end;
                ++taken;
            }
        }
        out += taken;
        if (run.stop || taken != count) {
            return;
        }
        cut_start = block + ((63 - std::countl_zero(run.starts)) & 63);
        block += block_size;
    }
}

using Reader = BlocksForm<WideForm<blank_mask, sse2::digits_value, take_pairs>, take_blocks>;

// The writer's.

// Each value's magnitude as five bytes of two digits each, four values side by side, one to each
// 64-bit lane: byte 0 holds digits 9 and 10 (the units), byte 1 digits 7 and 8, and so on to
// byte 4, which holds digits 1 and 2; bytes 5 to 7 are zero. Divisions by constants are
// multiplications and shifts, exact for 32-bit magnitudes, and each quotient goes up into the
// bits above its remainder by adding a multiple of it: x + q * (2^k - d) is q * 2^k + x mod d.
inline __m256i two_digit_parts(__m128i values) noexcept {
    const __m256i magnitude = _mm256_cvtepu32_epi64(_mm_abs_epi32(values));
    const __m256i high = _mm256_srli_epi64(
        _mm256_mul_epu32(magnitude, _mm256_set1_epi64x(1'441'151'881)), 57);  // over 10^8
    // The part above 10^8 in bits 32 to 63, the rest (mul_epu32 reads it alone) below.
    const __m256i split = _mm256_add_epi64(
        magnitude,
        _mm256_mul_epu32(high, _mm256_set1_epi64x((std::int64_t{1} << 32) - 100'000'000)));
    const __m256i upper = _mm256_srli_epi64(
        _mm256_mul_epu32(split, _mm256_set1_epi64x(3'518'437'209)), 45);  // over 10^4
    // Each value's 16-bit words: the parts below 10^4, above it and above 10^8.
    const __m256i words =
        _mm256_add_epi64(split, _mm256_mul_epu32(upper, _mm256_set1_epi64x(65'536 - 10'000)));
    // Each word's hundreds (x * 5243 >> 19 is x / 100 below 43699) into its high byte.
    const __m256i hundreds =
        _mm256_srli_epi16(_mm256_mulhi_epu16(words, _mm256_set1_epi16(5243)), 3);
    return _mm256_add_epi16(words, _mm256_mullo_epi16(hundreds, _mm256_set1_epi16(256 - 100)));
}

// Entry 2d + s, for a value of d digits and s 1 when it is negative, moves its text to the front
// of a lane whose bytes 0 to 9 hold its digits from the last to the first, byte 10 a minus sign
// and byte 11 a blank: the sign if any, the d digits and the blank. The rest is cleared.
inline constexpr std::array<std::array<char, 16>, 22> shown_text = [] {
    std::array<std::array<char, 16>, 22> shuffles{};
    for (std::size_t digits = 1; digits <= 10; ++digits) {
        for (std::size_t sign = 0; sign < 2; ++sign) {
            std::array<char, 16>& shuffle = shuffles[2 * digits + sign];
            shuffle.fill(static_cast<char>(0x80));
            std::size_t at = 0;
            if (sign == 1) {
                shuffle[at++] = 10;
            }
            for (std::size_t digit = digits; digit-- > 0;) {
                shuffle[at++] = static_cast<char>(digit);
            }
            shuffle[at] = 11;
        }
    }
    return shuffles;
}();

// Four values at a time: the tens and units of their digit pairs interleaved put each value's
// digits in a lane of its own, the last first; the first that is not zero gives the count of
// digits, which with the sign chooses the shuffle that puts the text in order.
inline char* format_eight(char* out, const std::int32_t* values) noexcept {
    const __m256i layout = _mm256_broadcastsi128_si256(
        _mm_setr_epi8('0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '-', ' ', 0, 0, 0, 0));
    for (std::size_t half = 0; half < 8; half += 4) {
        __m128i given;
        std::memcpy(&given, values + half, sizeof given);
        const auto negative = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(given)));
        const __m256i parts = two_digit_parts(given);
        // Each byte's tens (x * 6554 >> 16 is x / 10 below 16384): the high byte's from the
        // whole word, as the low byte adds less than one to its quotient.
        const __m256i tens =
            _mm256_or_si256(_mm256_and_si256(_mm256_mulhi_epu16(parts, _mm256_set1_epi16(6554)),
                                             _mm256_set1_epi16(static_cast<short>(0xFF00))),
                            _mm256_mulhi_epu16(_mm256_and_si256(parts, _mm256_set1_epi16(0x00FF)),
                                               _mm256_set1_epi16(6554)));
        const __m256i units =
            _mm256_sub_epi16(parts, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
        // Values 0 and 2 in the halves of the first, 1 and 3 in those of the second; byte j of
        // a value's lane is its digit 10 - j.
        const __m256i first = _mm256_unpacklo_epi8(units, tens);
        const __m256i second = _mm256_unpackhi_epi8(units, tens);
        const std::array<unsigned, 2> nonzero = {
            ~static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(first, _mm256_setzero_si256()))),
            ~static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(second, _mm256_setzero_si256())))};
        for (std::size_t k = 0; k < 4; ++k) {
            const unsigned lane_nonzero = (nonzero[k % 2] >> (16 * (k / 2))) & 0xFFFFU;
            const auto count = static_cast<std::size_t>(std::bit_width(lane_nonzero | 1U));
            const std::size_t sign = (negative >> k) & 1U;
            const __m256i text = _mm256_add_epi8(k % 2 == 0 ? first : second, layout);
            const __m128i lane =
                k < 2 ? _mm256_castsi256_si128(text) : _mm256_extracti128_si256(text, 1);
            __m128i shuffle;
            std::memcpy(&shuffle, shown_text[2 * count + sign].data(), sizeof shuffle);
            const __m128i shown = _mm_shuffle_epi8(lane, shuffle);
            std::memcpy(out, &shown, sizeof shown);
            out += count + sign + 1;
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

// The reversal's exchange, eight values from each end at a time, each eight reversed by one
// permute, then four as SSE2 does.
inline int exchange_ends(std::int32_t* front, std::int32_t* back) noexcept {
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    int moved = 0;
    for (; back - front >= 16; front += 8, back -= 8, moved += 8) {
        __m256i first;
        __m256i last;
        std::memcpy(&first, front, sizeof first);
        std::memcpy(&last, back - 8, sizeof last);
        first = _mm256_permutevar8x32_epi32(first, reversed);
        last = _mm256_permutevar8x32_epi32(last, reversed);
        std::memcpy(front, &last, sizeof last);
        std::memcpy(back - 8, &first, sizeof first);
    }
    return moved + sse2::exchange_ends(front, back);
}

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

#pragma once

// The form in x86-64's 64-byte vectors with byte masks and permutes (AVX-512 F, BW, VL, VBMI and
// VBMI2), with BMI1, BMI2 and POPCNT: the reader a whole block at once and the tokens of a block
// four at a time, the writer eight values at a time. Compiled for those instructions in this
// file alone, so that the build runs on any x86-64; the table of forms calls it only where
// runs_here() says the processor has them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "forms/avx2.hpp"
#include "forms/sse2.hpp"
#include "int_reader.hpp"
#include "output_writer.hpp"
#include "token_scan.hpp"

#if defined(ARRTOOLS_X86_FORMS)
#include <immintrin.h>

namespace arrtools::detail::avx512 {

inline bool runs_here() noexcept {
    return avx2::runs_here() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("popcnt");
}

}  // namespace arrtools::detail::avx512

// Every function from here to the end of the file is compiled for these instructions.
#if defined(__clang__)
#pragma clang attribute push(                                                                    \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"))), \
    apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")
// GCC 12 takes the deliberately undefined vectors in some of its AVX-512 intrinsics' bodies for
// uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace arrtools::detail::avx512 {

// The reader's primitives.

// Each byte of the block whether it is a blank, whether a digit, and whether a minus sign.
struct ByteClasses {
    std::uint64_t blanks;
    std::uint64_t digits;
    std::uint64_t signs;
    std::uint64_t minus;
};

inline ByteClasses classify(__m512i bytes) noexcept {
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

inline std::uint64_t blank_mask(const char* p) noexcept {
    return classify(_mm512_loadu_si512(p)).blanks;
}

// The values of up to four tokens: lane i of `ends` and `starts` (sixteen bytes each) holds
// the end and the start of token i in the block, all of whose bytes are digits, or a sign
// first. `digits` holds each digit's value and zero for every other byte of the block. Gives
// the magnitudes, one in the low 64 bits of each lane.
inline __m512i four_magnitudes(__m512i digits, __m512i starts, __m512i ends) noexcept {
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
inline std::size_t take_fours(const char* block, std::uint64_t blanks, std::uint64_t& starts,
                              std::int32_t* out, std::size_t room, const char*& end,
                              bool& stopped) noexcept {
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

using Reader = WideForm<blank_mask, sse2::digits_value, take_fours>;

// The writer's.

// In value k's eight bytes of tens and of units, bytes 1 to 5 hold its ten digits and byte 0 is
// zero. Lane k of four takes the digits at its bytes 1 to 10 and that zero at the others; the
// index of a byte of units has 64 added.
inline constexpr std::array<char, 64> digits_of_four = [] {
    std::array<char, 64> from{};
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::size_t lane_byte = 0; lane_byte < 16; ++lane_byte) {
            const std::size_t digit = lane_byte - 1;
            from[16 * k + lane_byte] = static_cast<char>(
                lane_byte == 0 || lane_byte > 10 ? 8 * k
                                                 : (digit % 2) * 64 + 8 * k + 1 + digit / 2);
        }
    }
    return from;
}();

// Eight values at a time: their digits laid out four to a vector of sixteen-byte lanes, each as
// a sign, ten digits and a blank; the leading zeros and the sign of a value that is not negative
// are dropped as the lanes are compressed into one run of text.
inline char* format_eight(char* out, const std::int32_t* values) noexcept {
    __m256i given;
    std::memcpy(&given, values, sizeof given);
    const auto negative =
        static_cast<unsigned>(_mm256_cmplt_epi32_mask(given, _mm256_setzero_si256()));
    const avx2::TensAndUnits first = avx2::tens_and_units(_mm256_castsi256_si128(given));
    const avx2::TensAndUnits second = avx2::tens_and_units(_mm256_extracti128_si256(given, 1));
    const __m512i tens = _mm512_inserti64x4(_mm512_castsi256_si512(first.tens), second.tens, 1);
    const __m512i units = _mm512_inserti64x4(_mm512_castsi256_si512(first.units), second.units, 1);
    __m512i from;
    std::memcpy(&from, digits_of_four.data(), sizeof from);
    const __m512i layout = _mm512_broadcast_i32x4(
        _mm_setr_epi8('-', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', ' ', 0, 0, 0, 0));
    constexpr std::uint64_t each_lane = 0x0001'0001'0001'0001U;
    for (unsigned half = 0; half < 2; ++half) {
        const __m512i digits = _mm512_permutex2var_epi8(tens, from, units);
        // Of each lane: the digits from the first that is not zero, the last digit always, the
        // blank, and the sign of a negative value.
        const std::uint64_t shown = _mm512_test_epi8_mask(digits, digits) | (each_lane * 0x0C00U);
        const std::uint64_t below_first = (shown - each_lane) & ~shown;
        const std::uint64_t keep = (~below_first & (each_lane * 0x0FFEU)) |
                                   _pdep_u64((negative >> (4 * half)) & 0xFU, each_lane);
        const __m512i text = _mm512_maskz_compress_epi8(keep, _mm512_add_epi8(digits, layout));
        std::memcpy(out, &text, sizeof text);
        out += std::popcount(keep);
        from = _mm512_add_epi8(from, _mm512_set1_epi8(32));
    }
    return out;
}

struct Writer {
    static constexpr int batch = 8;
    static constexpr std::size_t reach = avx2::format_eight_reach;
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

}  // namespace arrtools::detail::avx512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

#endif

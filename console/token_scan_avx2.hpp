#pragma once

// The reader's fast path thirty-two bytes at a time, and the tokens of a block two at a time.
// Compiled for AVX2 function by function, so that the build runs on any x86-64.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "instruction_set.hpp"
#include "token_scan_plain.hpp"

#if defined(ARRTOOLS_HAVE_X86_FORMS)
#include <immintrin.h>

namespace arrtools::detail::avx2 {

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

}  // namespace arrtools::detail::avx2

#endif

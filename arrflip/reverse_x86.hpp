#pragma once

// The reversal in x86-64's vectors: whole vectors exchanged from both ends inward, each reversed
// by one shuffle, and the few values left in the middle by the plain form. SSE2 is part of every
// x86-64; the AVX2 form is compiled for its instructions in this file alone, and chosen only
// where the processor has them.

#if defined(ARRTOOLS_X86_FORMS)
#include <immintrin.h>

#include <cstring>

namespace arrtools::detail::x86 {

inline bool sse2_runs_here() noexcept {
    return true;
}

inline bool avx2_runs_here() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Exchanges four values from each end of [front, back) while eight or more lie between; gives
// how far the ends moved in.
inline int exchange_fours(int* front, int* back) noexcept {
    int moved = 0;
    for (; back - front >= 8; front += 4, back -= 4, moved += 4) {
        __m128i first;
        __m128i last;
        std::memcpy(&first, front, sizeof first);
        std::memcpy(&last, back - 4, sizeof last);
        first = _mm_shuffle_epi32(first, _MM_SHUFFLE(0, 1, 2, 3));
        last = _mm_shuffle_epi32(last, _MM_SHUFFLE(0, 1, 2, 3));
        std::memcpy(front, &last, sizeof last);
        std::memcpy(back - 4, &first, sizeof first);
    }
    return moved;
}

}  // namespace arrtools::detail::x86

// Every function from here to the end of the file is compiled for these instructions.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace arrtools::detail::x86 {

// As exchange_fours, eight values from each end while sixteen or more lie between, then four.
inline int exchange_eights(int* front, int* back) noexcept {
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
    return moved + exchange_fours(front, back);
}

}  // namespace arrtools::detail::x86

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif

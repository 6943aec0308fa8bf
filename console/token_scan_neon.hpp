#pragma once

// The reader's fast path in arm64's vector registers (Advanced SIMD, which every arm64 has): the
// block as four vectors of sixteen bytes, and a token's digits in one.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "instruction_set.hpp"
#include "token_scan_plain.hpp"

#if defined(ARRTOOLS_HAVE_NEON_FORMS)
#include <arm_neon.h>

namespace arrtools::detail::neon {

// Each byte all ones when it is a blank, else zero: ' ', or '\t' to '\r', the bytes that '\t'
// subtracted from (with wrap-around) leaves at most 4.
inline uint8x16_t blank_bytes(uint8x16_t bytes) noexcept {
    const uint8x16_t control = vcleq_u8(vsubq_u8(bytes, vdupq_n_u8('\t')), vdupq_n_u8('\r' - '\t'));
    return vorrq_u8(vceqq_u8(bytes, vdupq_n_u8(' ')), control);
}

// Bit i set when byte i of the 64 bytes is all ones, the bytes given as vld4q_u8 loads them:
// byte 4j + k in lane j of vector k. Shifts that insert one vector's bits below another's gather
// the flags of bytes 4j to 4j + 3 into the four bits of lane j, twice over; the narrowing shift
// then joins the halves of lanes 2i and 2i + 1 into byte i, the flags of bytes 8i to 8i + 7.
inline std::uint64_t movemask(uint8x16x4_t flags) noexcept {
    const uint8x16_t first_two = vsriq_n_u8(flags.val[1], flags.val[0], 1);
    const uint8x16_t last_two = vsriq_n_u8(flags.val[3], flags.val[2], 1);
    const uint8x16_t four = vsriq_n_u8(last_two, first_two, 2);
    const uint8x16_t twice = vsriq_n_u8(four, four, 4);
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(twice), 4)), 0);
}

inline std::uint64_t blank_mask(const char* p) noexcept {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the load takes bytes as such.
    uint8x16x4_t flags = vld4q_u8(reinterpret_cast<const std::uint8_t*>(p));
    for (uint8x16_t& part : flags.val) {
        part = blank_bytes(part);
    }
    return movemask(flags);
}

// Each byte of the token that ends at `end` and has `count` digits after its sign, if any: each
// digit as its value, every byte before them zero, so that the sixteen bytes are one
// right-aligned number with leading zeros; a byte that is not a digit comes out above 9.
inline uint8x16_t token_digits(const char* end, unsigned count) noexcept {
    uint8x16_t window;
    std::memcpy(&window, end - 16, sizeof window);
    uint8x16_t keep;
    std::memcpy(&keep, last_bytes_mask.data() + count, sizeof keep);
    return vandq_u8(vsubq_u8(window, vdupq_n_u8('0')), keep);
}

// As plain::digits_value, from the sixteen bytes before `end`.
inline std::uint64_t digits_value(const char* end, unsigned count) noexcept {
    const uint8x16_t digits = token_digits(end, count);
    const bool all_digits = vmaxvq_u8(digits) <= 9;
    // Neighbouring lanes weighted and added in pairs, each step in lanes twice as wide: digit
    // pairs with 10, then pairs of those with 100 and with 10000, which leaves the value of
    // bytes 0-7 and of bytes 8-15.
    const uint16x8_t pairs =
        vpaddlq_u8(vmulq_u8(digits, vreinterpretq_u8_u16(vdupq_n_u16(0x010A))));
    const uint32x4_t quads =
        vpaddlq_u16(vmulq_u16(pairs, vreinterpretq_u16_u32(vdupq_n_u32(0x0001'0064))));
    const uint64x2_t halves =
        vpaddlq_u32(vmulq_u32(quads, vreinterpretq_u32_u64(vdupq_n_u64(0x0001'0000'2710))));
    const std::uint64_t value = vgetq_lane_u64(halves, 0) * 100'000'000 + vgetq_lane_u64(halves, 1);
    return all_digits ? value : not_digits;
}

// The values of four tokens' digits (from token_digits): neighbouring digits joined with 10, and
// the two tokens of each vector then side by side, eight bytes each; those pairs joined with
// 100 and then 10000 as they widen, each pairwise addition taking two vectors' lanes into one.
// Gives the four magnitudes, two in each.
struct Magnitudes {
    uint64x2_t first_two;
    uint64x2_t last_two;
};

inline Magnitudes four_magnitudes(const std::array<uint8x16_t, 4>& digits) noexcept {
    const uint8x16_t by_10 = vreinterpretq_u8_u16(vdupq_n_u16(0x010A));
    const uint8x16_t pairs_01 = vpaddq_u8(vmulq_u8(digits[0], by_10), vmulq_u8(digits[1], by_10));
    const uint8x16_t pairs_23 = vpaddq_u8(vmulq_u8(digits[2], by_10), vmulq_u8(digits[3], by_10));
    const uint8x8_t by_100 = vreinterpret_u8_u16(vdup_n_u16(0x0164));
    const uint16x8_t fours_01 = vpaddq_u16(vmull_u8(vget_low_u8(pairs_01), by_100),
                                           vmull_high_u8(pairs_01, vcombine_u8(by_100, by_100)));
    const uint16x8_t fours_23 = vpaddq_u16(vmull_u8(vget_low_u8(pairs_23), by_100),
                                           vmull_high_u8(pairs_23, vcombine_u8(by_100, by_100)));
    const uint16x4_t by_10000 = vreinterpret_u16_u32(vdup_n_u32(0x0001'2710));
    const uint32x4_t eights_01 =
        vpaddq_u32(vmull_u16(vget_low_u16(fours_01), by_10000),
                   vmull_high_u16(fours_01, vcombine_u16(by_10000, by_10000)));
    const uint32x4_t eights_23 =
        vpaddq_u32(vmull_u16(vget_low_u16(fours_23), by_10000),
                   vmull_high_u16(fours_23, vcombine_u16(by_10000, by_10000)));
    // Lane i of `high` and `low`: token i's digits above its last eight, and those eight.
    const uint32x4_t high = vuzp1q_u32(eights_01, eights_23);
    const uint32x4_t low = vuzp2q_u32(eights_01, eights_23);
    return {vmlal_n_u32(vmovl_u32(vget_low_u32(low)), vget_low_u32(high), 100'000'000),
            vmlal_high_n_u32(vmovl_high_u32(low), high, 100'000'000)};
}

// What take_tokens_one_by_one computes, four tokens at a time, their digits converted together
// (four_magnitudes). It stops before four it cannot take whole (a token that parse_token would
// not take, or one that no blank in the block ends, or fewer than four left) and sets `stopped`
// unless no token is left.
inline std::size_t take_fours(const char* block, std::uint64_t blanks, std::uint64_t& starts,
                              std::int32_t* out, std::size_t room, const char*& end,
                              bool& stopped) noexcept {
    std::size_t taken = 0;
    stopped = true;
    while (taken + 4 <= room) {
        std::array<unsigned, 4> at{};
        std::uint64_t rest = starts;
        for (unsigned& place : at) {
            place = static_cast<unsigned>(std::countr_zero(rest));
            rest &= rest - 1;
        }
        if (at[3] >= block_size) {
            stopped = starts != 0;
            break;  // fewer than four tokens left
        }
        if ((blanks >> at[3]) == 0) {
            break;  // the last of the four goes on past the block
        }
        // Each token's shape and digits, with no branch on them: a token that is not simple
        // reads no more digits than a value can have, and is refused below.
        std::array<uint8x16_t, 4> digits{};
        std::array<bool, 4> negative{};
        const char* last_end = nullptr;
        bool simple = true;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto length = static_cast<unsigned>(std::countr_zero(blanks >> at[i]));
            const TokenShape shape = token_shape(block + at[i], length);
            simple &= shape.count - 1U < max_value_digits;
            last_end = block + at[i] + length;
            digits[i] = token_digits(last_end, std::min(shape.count, max_value_digits));
            negative[i] = shape.negative;
        }
        const uint8x16_t most =
            vmaxq_u8(vmaxq_u8(digits[0], digits[1]), vmaxq_u8(digits[2], digits[3]));
        if (!simple || vmaxvq_u8(most) > 9) {
            break;
        }
        const Magnitudes magnitudes = four_magnitudes(digits);
        std::array<std::uint64_t, 4> magnitude{};
        vst1q_u64(magnitude.data(), magnitudes.first_two);
        vst1q_u64(magnitude.data() + 2, magnitudes.last_two);
        // All four stored: what lies beyond the tokens taken is overwritten by what follows.
        bool in_range = true;
        for (std::size_t i = 0; i < 4; ++i) {
            in_range &= fits(magnitude[i], negative[i]);
            out[taken + i] = signed_value(magnitude[i], negative[i]);
        }
        if (!in_range) {
            break;
        }
        taken += 4;
        end = last_end;
        starts = rest;
    }
    return taken;
}

}  // namespace arrtools::detail::neon
#endif

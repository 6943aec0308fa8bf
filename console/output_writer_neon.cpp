// The writer's form for arm64's vector registers (Advanced SIMD, which every arm64 has): values
// formatted four at a time.
#include "output_writer.hpp"

#if defined(ARRTOOLS_HAVE_NEON_FORMS)
#include <arm_neon.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace arrtools::detail::neon {
namespace {

// Of four values, lane k the text of value k: the digits, as bytes of three vectors of sixteen
// (tables of vqtbl3q_u8), and the places of value k's in them, in order:
// - bytes 32 + 4k and 33 + 4k: the tens and the units of its part above 10^8, and 34 + 4k a
//   blank;
// - bytes k, 8 + k, 4 + k and 12 + k: the tens of its four two-digit parts below 10^8, from the
//   first; 16 more, their units.
constexpr std::array<std::uint8_t, 11> digit_places(std::size_t k) noexcept {
    const auto at = static_cast<std::uint8_t>(k);
    const auto high = static_cast<std::uint8_t>(32 + 4 * k);
    return {high,
            static_cast<std::uint8_t>(high + 1),
            at,
            static_cast<std::uint8_t>(16 + at),
            static_cast<std::uint8_t>(8 + at),
            static_cast<std::uint8_t>(24 + at),
            static_cast<std::uint8_t>(4 + at),
            static_cast<std::uint8_t>(20 + at),
            static_cast<std::uint8_t>(12 + at),
            static_cast<std::uint8_t>(28 + at),
            static_cast<std::uint8_t>(high + 2)};
}

// Where a byte of text has no place in the tables, it comes out zero.
constexpr std::uint8_t nowhere = 0xFF;

// Entry 20k + 2z + s picks value k's text with its z leading zeros dropped, after a minus sign
// when s is 1: the sign from byte 35 + 4k, which holds '-'.
constexpr std::array<std::array<std::uint8_t, 16>, 80> text_places = [] {
    std::array<std::array<std::uint8_t, 16>, 80> places{};
    for (std::size_t k = 0; k < 4; ++k) {
        const std::array<std::uint8_t, 11> digits = digit_places(k);
        for (std::size_t z = 0; z < 10; ++z) {
            for (std::size_t s = 0; s < 2; ++s) {
                std::array<std::uint8_t, 16>& entry = places[20 * k + 2 * z + s];
                entry.fill(nowhere);
                if (s == 1) {
                    entry[0] = static_cast<std::uint8_t>(35 + 4 * k);
                }
                for (std::size_t i = 0; z + i < digits.size(); ++i) {
                    entry[s + i] = digits[z + i];
                }
            }
        }
    }
    return places;
}();

// All nines of 1 to 9 digits, in the bytes of three vectors, for a lookup by digit count.
constexpr std::array<std::uint32_t, 12> all_nines = {
    9, 99, 999, 9999, 99999, 999999, 9999999, 99999999, 999999999, 0, 0, 0};

// The quotient of each lane by the divisor that `multiplier` and `Shift` stand for: the upper
// half of the 64-bit product, shifted.
template <int Shift>
uint32x4_t divide(uint32x4_t dividend, std::uint32_t multiplier) noexcept {
    const uint64x2_t low = vmull_n_u32(vget_low_u32(dividend), multiplier);
    const uint64x2_t high = vmull_high_n_u32(dividend, multiplier);
    return vshrq_n_u32(vuzp2q_u32(vreinterpretq_u32_u64(low), vreinterpretq_u32_u64(high)), Shift);
}

}  // namespace

char* format_eight(char* out, const std::int32_t* values) noexcept {
    uint8x16x3_t nines;
    std::memcpy(&nines, all_nines.data(), sizeof nines);
    const uint32x4_t lane_rows = {0, 20, 40, 60};
    for (std::size_t half = 0; half < 8; half += 4) {
        int32x4_t given;
        std::memcpy(&given, values + half, sizeof given);
        const uint32x4_t negative = vcltzq_s32(given);
        const uint32x4_t magnitude = vreinterpretq_u32_s32(vabsq_s32(given));
        // Divisions by constants as multiplications and shifts, exact for 32-bit magnitudes:
        // each value's part above 10^8, then the rest's two parts of four digits.
        const uint32x4_t top = divide<25>(magnitude, 1'441'151'881);  // over 10^8
        const uint32x4_t low = vmlsq_n_u32(magnitude, top, 100'000'000);
        const uint32x4_t upper = divide<13>(low, 3'518'437'209);  // over 10^4
        const uint32x4_t lower = vmlsq_n_u32(low, upper, 10'000);
        // Those of four digits as two of two, their hundreds (x * 5243 >> 19 is x / 100 below
        // 43699) and the rest; then each of those as tens (x * 103 >> 10 is x / 10 below 179)
        // and units.
        const uint16x8_t fours = vcombine_u16(vmovn_u32(upper), vmovn_u32(lower));
        const uint16x8_t hundreds =
            vshrq_n_u16(vuzp2q_u16(vreinterpretq_u16_u32(vmull_n_u16(vget_low_u16(fours), 5243)),
                                   vreinterpretq_u16_u32(vmull_high_n_u16(fours, 5243))),
                        3);
        const uint16x8_t rest = vmlsq_n_u16(fours, hundreds, 100);
        const uint8x16_t twos = vcombine_u8(vmovn_u16(hundreds), vmovn_u16(rest));
        const uint8x16_t tens =
            vshrq_n_u8(vuzp2q_u8(vreinterpretq_u8_u16(vmull_u8(vget_low_u8(twos), vdup_n_u8(103))),
                                 vreinterpretq_u8_u16(vmull_high_u8(twos, vdupq_n_u8(103)))),
                       2);
        const uint8x16_t units = vmlsq_u8(twos, tens, vdupq_n_u8(10));
        // The part above 10^8 as text in each 32-bit lane: its tens, its units, a blank and a
        // minus sign.
        const uint32x4_t top_tens = vshrq_n_u32(vmulq_n_u32(top, 103), 10);
        const uint32x4_t top_units = vmlsq_n_u32(top, top_tens, 10);
        const uint32x4_t top_text =
            vaddq_u32(vsliq_n_u32(top_tens, top_units, 8), vdupq_n_u32(0x2D20'3030));
        const uint8x16x3_t text = {{vaddq_u8(tens, vdupq_n_u8('0')),
                                    vaddq_u8(units, vdupq_n_u8('0')),
                                    vreinterpretq_u8_u32(top_text)}};
        // Each value's leading zeros: from its bit length, an estimate of its digit count less
        // one (9/32 is close below log10(2)), and one more where the value is past that many
        // nines.
        const uint32x4_t bits =
            vsubq_u32(vdupq_n_u32(31), vclzq_u32(vorrq_u32(magnitude, vdupq_n_u32(1))));
        const uint32x4_t estimate = vshrq_n_u32(vmulq_n_u32(bits, 9), 5);
        const uint32x4_t nines_bytes = vmlaq_n_u32(vdupq_n_u32(0x0302'0100), estimate, 0x0404'0404);
        const uint32x4_t below =
            vreinterpretq_u32_u8(vqtbl3q_u8(nines, vreinterpretq_u8_u32(nines_bytes)));
        // 9 - estimate, less one where past the nines (the comparison gives all ones).
        const uint32x4_t zeros =
            vaddq_u32(vsubq_u32(vdupq_n_u32(9), estimate), vcgtq_u32(magnitude, below));
        // Each value's entry of text_places, and the length of its text: a sign, 10 - z digits
        // and a blank.
        const uint32x4_t signs = vshrq_n_u32(negative, 31);
        const uint32x4_t rows = vaddq_u32(vaddq_u32(lane_rows, signs), vshlq_n_u32(zeros, 1));
        const uint32x4_t lengths = vsubq_u32(vaddq_u32(signs, vdupq_n_u32(11)), zeros);
        std::array<std::uint32_t, 4> row_of{};
        std::array<std::uint32_t, 4> length_of{};
        vst1q_u32(row_of.data(), rows);
        vst1q_u32(length_of.data(), lengths);
        for (std::size_t k = 0; k < 4; ++k) {
            uint8x16_t places;
            std::memcpy(&places, text_places[row_of[k]].data(), sizeof places);
            const uint8x16_t shown = vqtbl3q_u8(text, places);
            std::memcpy(out, &shown, sizeof shown);
            out += length_of[k];
        }
    }
    return out;
}

}  // namespace arrtools::detail::neon
#endif

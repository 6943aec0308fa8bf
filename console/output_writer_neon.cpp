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

// Of four values, the places of value k's text in two vectors of sixteen bytes (the table of
// vqtbl2q_u8): in the first, the last eight digits of values 0 and 1, or of 2 and 3, eight
// bytes each; in the second, of each value four bytes: the tens and units of its part above
// 10^8, a blank and a minus sign. In order: those tens and units, the eight digits, the blank.
constexpr std::array<std::uint8_t, 11> digit_places(std::size_t k) noexcept {
    const auto top = static_cast<std::uint8_t>(16 + 4 * k);
    const auto eight = static_cast<std::uint8_t>(8 * (k % 2));
    return {top,
            static_cast<std::uint8_t>(top + 1),
            eight,
            static_cast<std::uint8_t>(eight + 1),
            static_cast<std::uint8_t>(eight + 2),
            static_cast<std::uint8_t>(eight + 3),
            static_cast<std::uint8_t>(eight + 4),
            static_cast<std::uint8_t>(eight + 5),
            static_cast<std::uint8_t>(eight + 6),
            static_cast<std::uint8_t>(eight + 7),
            static_cast<std::uint8_t>(top + 2)};
}

// Where a byte of text has no place in the tables, it comes out zero.
constexpr std::uint8_t nowhere = 0xFF;

// Entry 20k + 2z + s picks value k's text with its z leading zeros dropped, after a minus sign
// when s is 1.
constexpr std::array<std::array<std::uint8_t, 16>, 80> text_places = [] {
    std::array<std::array<std::uint8_t, 16>, 80> places{};
    for (std::size_t k = 0; k < 4; ++k) {
        const std::array<std::uint8_t, 11> digits = digit_places(k);
        for (std::size_t z = 0; z < 10; ++z) {
            for (std::size_t s = 0; s < 2; ++s) {
                std::array<std::uint8_t, 16>& entry = places[20 * k + 2 * z + s];
                entry.fill(nowhere);
                if (s == 1) {
                    entry[0] = static_cast<std::uint8_t>(digits[0] + 3);
                }
                for (std::size_t i = 0; z + i < digits.size(); ++i) {
                    entry[s + i] = digits[z + i];
                }
            }
        }
    }
    return places;
}();

// Each 16-bit lane's value, below 100, as the text of two digits: its tens (2 x 3296 >> 16 is
// x * 103 >> 10, which is x / 10 below 179), then its units.
int16x8_t two_digits(int16x8_t pairs) noexcept {
    const int16x8_t tens = vqdmulhq_n_s16(pairs, 3296);
    const int16x8_t units = vmlsq_n_s16(pairs, tens, 10);
    return vaddq_s16(vsliq_n_s16(tens, units, 8), vdupq_n_s16(0x3030));
}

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
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the load takes bytes as such.
    const uint8x16x3_t nines = vld1q_u8_x3(reinterpret_cast<const std::uint8_t*>(all_nines.data()));
    const uint32x4_t lane_rows = {0, 20, 40, 60};
    for (std::size_t half = 0; half < 8; half += 4) {
        int32x4_t given;
        std::memcpy(&given, values + half, sizeof given);
        const uint32x4_t negative = vcltzq_s32(given);
        const uint32x4_t magnitude = vreinterpretq_u32_s32(vabsq_s32(given));
        // Divisions by constants as multiplications and shifts, exact for these magnitudes:
        // each value's part above 10^8 (the upper half of the 64-bit product, shifted), then
        // the rest's two parts of four digits (x * (2^44 / 10^4, rounded up) >> 44 is x / 10^4
        // below 10^8: the upper half of the doubled product, shifted).
        const uint32x4_t top = divide<25>(magnitude, 1'441'151'881);  // over 10^8
        const int32x4_t low = vreinterpretq_s32_u32(vmlsq_n_u32(magnitude, top, 100'000'000));
        const int32x4_t upper = vshrq_n_s32(vqdmulhq_n_s32(low, 1'759'218'605), 13);
        const int32x4_t lower = vmlsq_n_s32(low, upper, 10'000);
        // Those of four digits as two of two: their hundreds ((2 x 5243 >> 16) >> 4 is x / 100
        // below 43699) and the rest, each as two digits of text.
        const int16x8_t fours = vcombine_s16(vmovn_s32(upper), vmovn_s32(lower));
        const int16x8_t hundreds = vshrq_n_s16(vqdmulhq_n_s16(fours, 5243), 4);
        const int16x8_t rest = vmlsq_n_s16(fours, hundreds, 100);
        const int16x8_t high_pairs = two_digits(hundreds);
        const int16x8_t low_pairs = two_digits(rest);
        // Each value's last eight digits, in its 64-bit lane: the upper four, then the lower.
        const int32x4_t uppers = vreinterpretq_s32_s16(vzip1q_s16(high_pairs, low_pairs));
        const int32x4_t lowers = vreinterpretq_s32_s16(vzip2q_s16(high_pairs, low_pairs));
        // The part above 10^8 as text in each 32-bit lane: its tens (2 x (2^31 / 10, rounded
        // up) >> 32 is x / 10 for small x), its units, a blank and a minus sign.
        const int32x4_t top_tens = vqdmulhq_n_s32(vreinterpretq_s32_u32(top), 214'748'365);
        const int32x4_t top_units = vmlsq_n_s32(vreinterpretq_s32_u32(top), top_tens, 10);
        const uint8x16_t tops = vreinterpretq_u8_s32(
            vaddq_s32(vsliq_n_s32(top_tens, top_units, 8), vdupq_n_s32(0x2D20'3030)));
        const std::array<uint8x16x2_t, 2> texts = {
            {{{vreinterpretq_u8_s32(vzip1q_s32(uppers, lowers)), tops}},
             {{vreinterpretq_u8_s32(vzip2q_s32(uppers, lowers)), tops}}}};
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
            const uint8x16_t shown = vqtbl2q_u8(texts[k / 2], places);
            std::memcpy(out, &shown, sizeof shown);
            out += length_of[k];
        }
    }
    return out;
}

}  // namespace arrtools::detail::neon
#endif

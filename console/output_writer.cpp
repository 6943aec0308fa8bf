#include "output_writer.hpp"

#include <array>
#include <bit>
#include <cstring>

#if defined(ARRTOOLS_HAVE_X86_FORMS)
#include <immintrin.h>
#endif

#include "byte_order.hpp"
#include "platform.hpp"
#include "uninitialized_array.hpp"

namespace arrtools {
namespace {

constexpr std::array<std::uint32_t, 9> all_nines = {9,      99,      999,      9999,     99999,
                                                    999999, 9999999, 99999999, 999999999};

// The number of decimal digits of `value`: 9/32 is close below log10(2), so the estimate from
// the bit length is the digit count less one, or one less than that.
constexpr unsigned count_digits(std::uint32_t value) noexcept {
    const unsigned estimate = (9U * static_cast<unsigned>(std::bit_width(value | 1U) - 1)) >> 5U;
    return estimate + static_cast<unsigned>(value > all_nines[estimate]) + 1;
}

// Entry v is the text of v (below 10^4) in four digits, leading zeros included, the first digit
// in the lowest byte: a value's digits are looked up four at a time, and their text is stored
// with store_text, which puts the lowest byte first on any machine.
constexpr std::array<std::uint32_t, 10000> four_digits = [] {
    std::array<std::uint32_t, 10000> table{};
    for (std::uint32_t v = 0; v < table.size(); ++v) {
        table[v] = (0x30U + v / 1000) | (0x30U + v / 100 % 10) << 8U |
                   (0x30U + v / 10 % 10) << 16U | (0x30U + v % 10) << 24U;
    }
    return table;
}();

}  // namespace

char* format_decimal(char* out, std::int32_t value) noexcept {
    // Signs and digit counts come in random order in real data: no branch depends on either.
    const bool negative = value < 0;
    auto magnitude = static_cast<std::uint32_t>(value);
    magnitude = negative ? 0U - magnitude : magnitude;
    *out = '-';
    out += static_cast<int>(negative);
    const unsigned digits = count_digits(magnitude);
    // The two digits above 10^8, then the other eight, leading zeros included and the first in
    // the lowest byte. Of the leading zeros, those of the two leave through the first shift and
    // the rest through the second; the eight bytes stored last overwrite what the first store
    // left beyond the digits.
    const std::uint32_t top = magnitude / 100'000'000;
    const std::uint32_t low = magnitude % 100'000'000;
    const std::uint64_t low_text =
        four_digits[low / 10000] | (std::uint64_t{four_digits[low % 10000]} << 32U);
    const unsigned zeros = 10 - digits;
    const unsigned top_zeros = zeros < 2 ? zeros : 2;
    const std::uint64_t head = std::uint64_t{four_digits[top]} >> (16U + 8U * top_zeros);
    const std::uint64_t rest = low_text >> (8U * (zeros - top_zeros));
    detail::store_text(out, head);
    detail::store_text(out + 2 - top_zeros, rest);
    return out + digits;
}

#if defined(ARRTOOLS_HAVE_X86_FORMS)
// GCC 12 takes the deliberately undefined vectors in some of its AVX-512 intrinsics' bodies for
// uninitialised values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
namespace {

// Each value's digits as tens and units of its two-digit parts, four values side by side, one
// to each 64-bit lane: its magnitude split into the parts above and below 10^8, the lower into
// two of four digits, each of those into two of two digits, and those into tens and units.
// Byte 0 of a lane is zero, bytes 1 to 5 hold the ten digits, bytes 6 and 7 are zero.
struct TensAndUnits {
    __m256i tens;
    __m256i units;
};

[[gnu::target("avx2")]] inline TensAndUnits tens_and_units(__m128i values) noexcept {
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

}  // namespace

namespace detail::avx2 {

// Entry z moves the ten digits at bytes 2 to 11 and the blank after them z bytes to the front,
// dropping z leading zeros, and clears the rest.
constexpr std::array<std::array<char, 16>, 10> drop_zeros = [] {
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
[[gnu::target("avx2,bmi,bmi2")]] char* format_eight(char* out,
                                                    const std::int32_t* values) noexcept {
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

}  // namespace detail::avx2

namespace detail::avx512 {

// In value k's eight bytes of tens and of units, bytes 1 to 5 hold its ten digits and byte 0 is
// zero. Lane k of four takes the digits at its bytes 1 to 10 and that zero at the others; the
// index of a byte of units has 64 added.
constexpr std::array<char, 64> digits_of_four = [] {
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
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")]] char*
format_eight(char* out, const std::int32_t* values) noexcept {
    __m256i given;
    std::memcpy(&given, values, sizeof given);
    const auto negative =
        static_cast<unsigned>(_mm256_cmplt_epi32_mask(given, _mm256_setzero_si256()));
    const TensAndUnits first = tens_and_units(_mm256_castsi256_si128(given));
    const TensAndUnits second = tens_and_units(_mm256_extracti128_si256(given, 1));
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

}  // namespace detail::avx512
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

OutputWriter::OutputWriter(int fd, std::size_t capacity, InstructionSet set) noexcept
    : fd_(fd),
      write_values_(write_values_for(supports(set) ? set : best_instruction_set())),
      to_terminal_(is_terminal(fd)),
      capacity_(capacity < max_value_text ? max_value_text : capacity),
      buffer_(make_uninitialized_array<char>(capacity_)),
      pos_(buffer_.get()) {
    // A pipe that holds a whole buffer takes each flush in one write, without waiting for the
    // reader to drain it piece by piece.
    enlarge_pipe(fd_, capacity_);
}

void OutputWriter::write(std::string_view text) noexcept {
    while (!text.empty()) {
        const auto room = static_cast<std::size_t>(buffer_.get() + capacity_ - pos_);
        if (room == 0) {
            drain();
            continue;
        }
        const std::size_t part = text.size() < room ? text.size() : room;
        std::memcpy(pos_, text.data(), part);
        pos_ += part;
        text.remove_prefix(part);
    }
}

namespace {

// The ways to format a run of values: `batch` of them at a time, which may overwrite up to
// `reach` bytes.
struct OneByOne {
    static constexpr int batch = 1;
    static constexpr std::size_t reach = format_decimal_reach + 1;
    static char* format(char* out, const int* values) noexcept {
        char* const end = format_decimal(out, *values);
        *end = ' ';
        return end + 1;
    }
};

#if defined(ARRTOOLS_HAVE_X86_FORMS) || defined(ARRTOOLS_HAVE_NEON_FORMS)
template <auto Format>
struct EightAtATime {
    static constexpr int batch = 8;
    static constexpr std::size_t reach = detail::format_eight_reach;
    static constexpr auto format = Format;
};
#endif

}  // namespace

OutputWriter::WriteValues OutputWriter::write_values_for(InstructionSet set) noexcept {
#if defined(ARRTOOLS_HAVE_X86_FORMS)
    if (set == InstructionSet::avx2) {
        return &OutputWriter::write_values_avx2;
    }
    if (set == InstructionSet::avx512) {
        return &OutputWriter::write_values_avx512;
    }
#endif
#if defined(ARRTOOLS_HAVE_NEON_FORMS)
    if (set == InstructionSet::neon) {
        return &OutputWriter::write_values_neon;
    }
#endif
    static_cast<void>(set);
    return &OutputWriter::write_values_one_by_one;
}

// Whole batches while the buffer holds one, the values left one at a time.
template <typename Form>
inline void OutputWriter::write_values_in(const int* values, int count) noexcept {
    int done = 0;
    if (capacity_ >= Form::reach) {
        const char* const limit = buffer_.get() + (capacity_ - Form::reach);
        char* p = pos_;
        for (; count - done >= Form::batch; done += Form::batch) {
            if (p > limit) {
                pos_ = p;
                drain();
                p = pos_;
            }
            p = Form::format(p, values + done);
        }
        pos_ = p;
    }
    if constexpr (Form::batch > 1) {
        if (done != count) {
            write_values_in<OneByOne>(values + done, count - done);
        }
    }
}

void OutputWriter::write_values_one_by_one(const int* values, int count) noexcept {
    write_values_in<OneByOne>(values, count);
}

#if defined(ARRTOOLS_HAVE_X86_FORMS)
[[gnu::target("avx2,bmi,bmi2")]] void OutputWriter::write_values_avx2(const int* values,
                                                                      int count) noexcept {
    write_values_in<EightAtATime<detail::avx2::format_eight>>(values, count);
}

[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")]] void
OutputWriter::write_values_avx512(const int* values, int count) noexcept {
    write_values_in<EightAtATime<detail::avx512::format_eight>>(values, count);
}
#endif

#if defined(ARRTOOLS_HAVE_NEON_FORMS)
void OutputWriter::write_values_neon(const int* values, int count) noexcept {
    write_values_in<EightAtATime<detail::neon::format_eight>>(values, count);
}
#endif

bool OutputWriter::flush() noexcept {
    drain();
    return error_ == 0;
}

void OutputWriter::drain() noexcept {
    const auto size = static_cast<std::size_t>(pos_ - buffer_.get());
    pos_ = buffer_.get();
    if (size == 0 || error_ != 0) {
        return;
    }
    error_ = write_fully(fd_, {buffer_.get(), size});
    if (error_ == 0 && to_terminal_) {
        at_line_start_ = buffer_[size - 1] == '\n';
    }
}

void OutputWriter::note_echo(std::string_view chunk) noexcept {
    if (!chunk.empty()) {
        at_line_start_ = chunk.back() == '\n';
    }
}

}  // namespace arrtools

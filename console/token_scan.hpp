#pragma once

// The reader's fast path: which bytes of a block of input are blanks, the value of a run of
// decimal digits, and the values of the tokens of a block. Each comes in several forms, one file
// each:
// - plain (token_scan_plain.hpp): byte by byte; this defines what the others compute;
// - swar (token_scan_swar.hpp): eight bytes at a time in 64-bit integer registers, on any
//   machine and byte order;
// - sse2 (token_scan_sse2.hpp): sixteen bytes at a time in x86-64 vector registers;
// - avx2 (token_scan_avx2.hpp): thirty-two bytes at a time, and the tokens of a block two at a
//   time;
// - avx512 (token_scan_avx512.hpp): the whole block at once, and the tokens of a block four at
//   a time;
// - neon (token_scan_neon.hpp): arm64's vectors, the block as four of sixteen bytes, and the
//   tokens of a block four at a time.
// Every form must agree with the plain one. The x86-64 forms beyond SSE2 are compiled for their
// instruction sets function by function, so that the build runs on any x86-64; every arm64 runs
// NEON. The reader takes the best form the processor has (instruction_set.hpp). Here: a token
// parsed, the tokens of a block one by one, and the forms as types, which the reader's block loop
// is instantiated with.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "instruction_set.hpp"
#include "token_scan_avx2.hpp"
#include "token_scan_avx512.hpp"
#include "token_scan_neon.hpp"
#include "token_scan_plain.hpp"
#include "token_scan_sse2.hpp"
#include "token_scan_swar.hpp"

namespace arrtools::detail {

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

// The tokens several at a time with `Wide`, and one by one from where it stops.
template <InstructionSet Set, auto BlankMask, auto DigitsValue, auto Wide>
struct WideForm {
    static constexpr auto set = Set;
    static constexpr auto blank_mask = BlankMask;
    static constexpr auto digits_value = DigitsValue;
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

#if defined(ARRTOOLS_HAVE_X86_FORMS)
using Sse2Form = OneByOneForm<InstructionSet::sse2, sse2::blank_mask, sse2::digits_value>;
using Avx2Form =
    WideForm<InstructionSet::avx2, avx2::blank_mask, sse2::digits_value, avx2::take_pairs>;
using Avx512Form =
    WideForm<InstructionSet::avx512, avx512::blank_mask, sse2::digits_value, avx512::take_fours>;
#endif

#if defined(ARRTOOLS_HAVE_NEON_FORMS)
using NeonForm =
    WideForm<InstructionSet::neon, neon::blank_mask, neon::digits_value, neon::take_fours>;
#endif

}  // namespace arrtools::detail

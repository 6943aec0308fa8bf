#pragma once

// The reader's fast path over the tokens of a block, written once for every form: a token
// parsed with a form's digits_value, the tokens of a block one by one, and the adaptors that make
// a form's primitives into the type that the reader's block loop is instantiated with. Each form's
// primitives (which bytes of a block are blanks, the value of a run of decimal digits, and for
// some the tokens of a block several at a time) live in its home in forms/; forms/plain.hpp
// defines what every one of them computes.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "forms/plain.hpp"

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

// A form as a type, for the reader's block loop to be instantiated with: its blank_mask,
// digits_value, and take_tokens, here the tokens of a block one by one with its digits_value.
template <auto BlankMask, auto DigitsValue>
struct OneByOneForm {
    static constexpr auto blank_mask = BlankMask;
    static constexpr auto digits_value = DigitsValue;
    [[gnu::always_inline]] static std::size_t take_tokens(const char* block, std::uint64_t blanks,
                                                          std::uint64_t& starts, std::int32_t* out,
                                                          std::size_t room,
                                                          const char*& end) noexcept {
        return take_tokens_one_by_one<OneByOneForm>(block, blanks, starts, out, room, end);
    }
};

// The definition that every form's reader must agree with.
using PlainForm = OneByOneForm<plain::blank_mask, plain::digits_value>;

// The tokens several at a time with `Wide`, and one by one from where it stops.
template <auto BlankMask, auto DigitsValue, auto Wide>
struct WideForm {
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

}  // namespace arrtools::detail

#pragma once

#include <span>
#include <string_view>

namespace arrtools {

// Reverses the `n` values at `a` in place, exchanging values from both ends inward, with the
// fastest form of the exchange that this processor runs.
void reverseArray(int* a, int n);

namespace detail {

// One way to reverse an array: the plain one, one value from each end at a time, and those
// that exchange whole vectors, each where the processor has its instructions.
struct ReversalForm {
    std::string_view name;  // "plain", "sse2", "avx2"
    bool (*runs_here)() noexcept;
    void (*reverse)(int* a, int n) noexcept;
};

// Every form this build has, the plain one first; a later one, where the processor runs it, is
// faster. The tests hold each against the first.
[[nodiscard]] std::span<const ReversalForm> reversal_forms() noexcept;

}  // namespace detail
}  // namespace arrtools

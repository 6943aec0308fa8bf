#include "reverse_array.hpp"

#include <array>
#include <utility>

#include "reverse_x86.hpp"

namespace arrtools {
namespace detail {
namespace {

// The reference: one value from each end at a time.
void reverse_plain(int* a, int n) noexcept {
    for (int front = 0, back = n - 1; front < back; ++front, --back) {
        std::swap(a[front], a[back]);
    }
}

bool everywhere() noexcept {
    return true;
}

// A vector form: `exchange` moves in from both ends by whole vectors while they fit; the values
// left in the middle, fewer than two vectors, are exchanged one by one.
template <int (*exchange)(int* front, int* back) noexcept>
void reverse_in_vectors(int* a, int n) noexcept {
    const int moved = exchange(a, a + n);
    reverse_plain(a + moved, n - 2 * moved);
}

constexpr std::array table = {
    ReversalForm{"plain", everywhere, reverse_plain},
#if defined(ARRTOOLS_X86_FORMS)
    ReversalForm{"sse2", x86::sse2_runs_here, reverse_in_vectors<x86::exchange_fours>},
    ReversalForm{"avx2", x86::avx2_runs_here, reverse_in_vectors<x86::exchange_eights>},
#endif
};

}  // namespace

std::span<const ReversalForm> reversal_forms() noexcept {
    return table;
}

}  // namespace detail

void reverseArray(int* a, int n) {
    const detail::ReversalForm* chosen = &detail::table.front();
    for (const detail::ReversalForm& form : detail::table) {
        if (form.runs_here()) {
            chosen = &form;
        }
    }
    chosen->reverse(a, n);
}

}  // namespace arrtools

#include "find_intersection.hpp"

#include <algorithm>
#include <cstddef>

#include "uninitialized_array.hpp"

namespace arrtools {

OwnedArray<int> find_intersection(const int* a, int m, const int* b, int n, int& k) noexcept {
    const auto a_size = static_cast<std::size_t>(m);
    const auto b_size = static_cast<std::size_t>(n);
    k = 0;
    // Reserved for the larger count; only the matches found touch its pages.
    const OwnedArray<int> scratch = make_uninitialized_array<int>(std::max(a_size, b_size));
    if (!scratch) {
        return nullptr;
    }
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t found = 0;
    // On sorted random values each comparison is a coin toss, so the walk takes no branch on
    // one: every step stores the first array's value at the next free place and counts it only
    // when it is a match not stored already. Repeats on both sides match pairwise, and each
    // later match finds its value stored last.
    while (i < a_size && j < b_size) {
        const int x = a[i];
        const int y = b[j];
        const bool fresh = found == 0 || scratch[found - 1] != x;
        scratch[found] = x;
        found += static_cast<std::size_t>(x == y) & static_cast<std::size_t>(fresh);
        i += static_cast<std::size_t>(x <= y);
        j += static_cast<std::size_t>(y <= x);
    }
    OwnedArray<int> result = make_uninitialized_array<int>(found);
    if (result) {
        std::copy_n(scratch.get(), found, result.get());
        k = static_cast<int>(found);
    }
    return result;
}

}  // namespace arrtools

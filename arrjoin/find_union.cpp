#include "find_union.hpp"

#include <algorithm>
#include <cstdint>

namespace arrtools {
namespace {

// Stores `value` after the value at `last` unless it is equal to it, and returns where the
// last value stored now is. Without a branch: equal values are stored over each other.
int* store_if_new(int* last, int value) noexcept {
    last += static_cast<int>(value != *last);
    *last = value;
    return last;
}

// The union of two sorted arrays, each value once, merged straight into `out`, which has room
// for all their values; returns the number of values stored there.
int merge_distinct(const int* a, const int* a_end, const int* b, const int* b_end, int* out) {
    if (a == a_end && b == b_end) {
        return 0;
    }
    // The smallest value starts the result, so that every value taken after it, the smallest
    // included, has a last stored value to be compared with.
    int* last = out;
    *last = a == a_end || (b != b_end && *b < *a) ? *b : *a;
    while (a != a_end && b != b_end) {
        const int from_a = *a;
        const int from_b = *b;
        last = store_if_new(last, from_b < from_a ? from_b : from_a);
        // A value in both arrays is taken from both at once.
        a += static_cast<int>(from_a <= from_b);
        b += static_cast<int>(from_b <= from_a);
    }
    for (; a != a_end; ++a) {
        last = store_if_new(last, *a);
    }
    for (; b != b_end; ++b) {
        last = store_if_new(last, *b);
    }
    return static_cast<int>(last - out) + 1;
}

}  // namespace

OwnedArray<int> find_union(const int* a, int m, const int* b, int n, int& k) noexcept {
    k = 0;
    const std::int64_t total = std::int64_t{m} + n;
    if (total > find_union_max_total) {
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(total);
    OwnedArray<int> result = make_uninitialized_array<int>(size);
    if (!result) {
        return nullptr;
    }
    // Sorted inputs, as the dialogue gives them, merge straight into the result; others are
    // sorted together first.
    if (std::is_sorted(a, a + m) && std::is_sorted(b, b + n)) {
        k = merge_distinct(a, a + m, b, b + n, result.get());
        return result;
    }
    const OwnedArray<int> merged = make_uninitialized_array<int>(size);
    if (!merged) {
        return nullptr;
    }
    int* const merged_end = std::copy_n(b, n, std::copy_n(a, m, merged.get()));
    std::sort(merged.get(), merged_end);
    k = static_cast<int>(std::unique_copy(merged.get(), merged_end, result.get()) - result.get());
    return result;
}

}  // namespace arrtools

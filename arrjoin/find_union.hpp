#pragma once

#include <limits>

#include "uninitialized_array.hpp"

namespace arrtools {

// The most values find_union takes in all: its result has room for m + n values, and counts
// them in an int.
inline constexpr int find_union_max_total = std::numeric_limits<int>::max();

// Every value found in `a` (m values) or `b` (n values), once each, ascending; the inputs need
// not be sorted. Stores the number of result values in `k`; the result has room for m + n.
// Null, with `k` 0, when m + n is more than find_union_max_total or the memory for the result
// cannot be had.
[[nodiscard]] OwnedArray<int> find_union(const int* a, int m, const int* b, int n, int& k) noexcept;

}  // namespace arrtools

#pragma once

#include "uninitialized_array.hpp"

namespace arrtools {

// Every value found in both `a` (m values) and `b` (n values), once each, ascending. Both must
// be sorted ascending. Stores the number of result values in `k`; the result has exactly `k`.
// Null, with `k` 0, when the memory for it cannot be had.
[[nodiscard]] OwnedArray<int> find_intersection(const int* a, int m, const int* b, int n,
                                                int& k) noexcept;

}  // namespace arrtools

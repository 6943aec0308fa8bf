#pragma once

#include <optional>
#include <string_view>

#include "console.hpp"

namespace arrtools {

// Combines two arrays into a new one: given (first array, its count, second array, its count,
// a count variable), it leaves both arrays as they are, stores the number of result values in
// the count variable and returns the result, which may have room for more values than that.
// A null result: the memory for it could not be had.
using TwoArrayOperation = OwnedArray<int> (*)(const int* a, int m, const int* b, int n,
                                              int& k) noexcept;

// Asks for and reads two arrays, sorts both, combines them with `operation` and writes the
// result after `label` on one line. Returns the exit status. `max_total`, when the operation
// has such a limit, is the most values it takes in all: a second size that would go past it is
// refused as soon as it is read, before any value of the second array.
[[nodiscard]] int run_two_array_dialogue(Console& console, std::string_view label,
                                         TwoArrayOperation operation,
                                         std::optional<int> max_total = std::nullopt) noexcept;

}  // namespace arrtools

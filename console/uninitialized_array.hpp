#pragma once

#include <cstddef>
#include <memory>

#include "platform.hpp"

namespace arrtools {

// An array of `count` values left uninitialised: the memory is only reserved, and its pages are
// taken as values are stored. libc++ before version 16 lacks make_unique_for_overwrite; the
// default-initialising new[] that stands in for it is the same allocation.
template <typename T>
[[nodiscard]] std::unique_ptr<T[]> make_uninitialized_array(std::size_t count) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
    auto array = std::make_unique_for_overwrite<T[]>(count);
#else
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): owned by the unique_ptr at once.
    auto array = std::unique_ptr<T[]>(new T[count]);
#endif
    advise_huge_pages(array.get(), count * sizeof(T));
    return array;
}

}  // namespace arrtools

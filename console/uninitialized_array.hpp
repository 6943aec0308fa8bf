#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "platform.hpp"

namespace arrtools {

// Releases what make_uninitialized_array took.
struct FreeArray {
    void operator()(void* array) const noexcept {
        // The pair of the malloc below, for the unique_ptr that owns the array.
        // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
        std::free(array);
    }
};

// An array that its owner releases: the arrays, the console's buffers and the operations'
// results and scratch arrays.
template <typename T>
using OwnedArray = std::unique_ptr<T[], FreeArray>;

// An array of `count` values left uninitialised: the memory is only reserved, and its pages are
// taken as values are stored. Null when the memory cannot be had. Failure costs nothing more:
// no exception is made, so that even a program whose runtime could not set aside memory for
// exceptions reports it. (The nothrow forms of new are no way round that: libstdc++ and libc++
// build them on the throwing form, and catch its exception.) malloc's memory holds values of
// types such as int and char as it is.
template <typename T>
[[nodiscard]] OwnedArray<T> make_uninitialized_array(std::size_t count) noexcept {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);
    // No object may span more bytes than a pointer difference can count: on a 32-bit machine
    // that is 536,870,911 ints, and a count above it is refused before the allocator sees it.
    if (count > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(T)) {
        return nullptr;
    }
    const std::size_t bytes = count == 0 ? 1 : count * sizeof(T);
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory): owned at once.
    OwnedArray<T> array(static_cast<T*>(std::malloc(bytes)));
    if (array) {
        advise_huge_pages(array.get(), bytes);
    }
    return array;
}

}  // namespace arrtools

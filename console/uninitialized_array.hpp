#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>

namespace arrtools {

// An array is filled from its front as values arrive. Where the system has transparent huge
// pages, each fault of the part that whole 2 MiB pages cover takes one such page instead of 512
// small ones: a tenth of the faults of a large array. Pages are still taken only where values
// are stored.
inline void advise_huge_pages(void* start, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
    constexpr std::size_t huge_page = std::size_t{1} << 21U;
    void* first = start;
    std::size_t after_first = bytes;
    if (std::align(huge_page, huge_page, first, after_first) != nullptr) {
        static_cast<void>(madvise(first, after_first & ~(huge_page - 1), MADV_HUGEPAGE));
    }
#else
    static_cast<void>(start);
    static_cast<void>(bytes);
#endif
}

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

#pragma once

#include <sys/types.h>
#include <cstddef>
#include <string_view>

namespace arrtools {

// What write_fully returns when a write takes none of the bytes it is given: trying again
// would only loop.
inline constexpr int write_made_no_progress = -1;

// Writes all of `data` to `fd`, completing partial writes, retrying when a signal interrupts,
// and waiting until a non-blocking descriptor can take more. Returns 0, the errno of the write
// that failed, or write_made_no_progress.
[[nodiscard]] int write_fully(int fd, std::string_view data) noexcept;

// One read(2) of up to `size` bytes, retried when a signal interrupts, and waiting until a
// non-blocking descriptor has input: the byte count, 0 at end of input, or -1 with errno set.
[[nodiscard]] ssize_t read_some(int fd, char* data, std::size_t size) noexcept;

// Whether a read of `fd` would return at once: input has arrived, or its end, or an error.
[[nodiscard]] bool input_ready(int fd) noexcept;

}  // namespace arrtools

#pragma once

#include <span>
#include <string_view>

namespace arrtools {

// The system's text for error number `code`, as strerror gives it, written into `buffer` when
// it is not a text the system keeps itself: a failure is described without allocating.
[[nodiscard]] std::string_view describe_error(int code, std::span<char> buffer) noexcept;

}  // namespace arrtools

#include "console_error.hpp"

#include <cstring>

namespace arrtools {
namespace {

// strerror_r comes in two forms. GNU's returns the text, which may be a string of its own
// rather than `buffer`; POSIX's returns 0 after writing the text into `buffer`, or an error
// number when it has no text for `code`.
[[maybe_unused]] std::string_view text_of(const char* text, std::span<char> /*buffer*/) noexcept {
    return text;
}

[[maybe_unused]] std::string_view text_of(int result, std::span<char> buffer) noexcept {
    return result == 0 ? std::string_view(buffer.data()) : std::string_view("Unknown error");
}

}  // namespace

std::string_view describe_error(int code, std::span<char> buffer) noexcept {
    if (buffer.empty()) {
        return {};
    }
    buffer[0] = '\0';
    return text_of(strerror_r(code, buffer.data(), buffer.size()), buffer);
}

}  // namespace arrtools

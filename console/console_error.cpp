#include "console_error.hpp"

#include <array>

#include "platform.hpp"

namespace arrtools {

std::string describe_errno(int error_number) {
    std::array<char, 256> text{};
    return std::string(describe_error(error_number, text));
}

}  // namespace arrtools

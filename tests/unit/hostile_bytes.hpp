#pragma once

#include <string>

namespace arrtools::testing {

// Bytes that a careless form could take for a digit or a sign, or let pass beside them: those
// next to the digits and the signs in ASCII, the digits with the high bit set and the other
// bytes that a signed compare or a mask that drops a bit confuses with them, and NUL.
inline std::string hostile_bytes() {
    std::string bytes = {'\0',   '\x10', '\x19', '/',    ':',    '*',    ',',    '.',
                         '+',    '-',    '\x7f', '\x80', '\xab', '\xad', '\xaf', '\xba',
                         '\xdf', '\xf0', '\xf9', '\xff', '\x1a', '\x1f', '!',    'a'};
    for (char digit = '0'; digit <= '9'; ++digit) {
        bytes += static_cast<char>(static_cast<unsigned char>(digit) | 0x80U);
    }
    return bytes;
}

}  // namespace arrtools::testing

#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "int_reader.hpp"

namespace arrtools::testing {

// One call of read(): the status and, for a value, the value; for a bad token, its text.
struct Outcome {
    ReadStatus status;
    std::int32_t value = 0;
    std::string token;

    bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& outcome) {
    return os << "{status " << static_cast<int>(outcome.status) << ", value " << outcome.value
              << ", token \"" << outcome.token << "\"}";
}

inline Outcome value(std::int32_t v) {
    return {ReadStatus::value, v, {}};
}
inline Outcome not_integer(std::string token) {
    return {ReadStatus::not_integer, 0, std::move(token)};
}
inline Outcome out_of_range(std::string token) {
    return {ReadStatus::out_of_range, 0, std::move(token)};
}
inline const Outcome end_of_input{ReadStatus::end_of_input, 0, {}};

}  // namespace arrtools::testing

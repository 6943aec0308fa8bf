#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace arrtools {

// A message composed without allocating, so that a failure can be reported when memory has
// run out: text and integers appended into a fixed buffer. The longest message, a bad token
// quoted with every byte escaped in the middle of the longest item, is under 350 bytes with the
// program's name; text past the capacity is cut off.
class Message {
  public:
    static constexpr std::size_t capacity = 512;

    Message& append(std::string_view text) noexcept {
        const std::size_t part = text.size() < room() ? text.size() : room();
        std::memcpy(text_.data() + size_, text.data(), part);
        size_ += part;
        return *this;
    }

    // In plain decimal. A char or a bool is no number here: a char is appended as text.
    template <std::integral Integer>
    requires(
        !std::same_as<std::remove_cv_t<Integer>, char> &&
        !std::same_as<std::remove_cv_t<Integer>, bool>) Message& append(Integer value) noexcept {
        std::array<char, 24> digits{};
        const auto result = std::to_chars(digits.begin(), digits.end(), value);
        return append({digits.data(), static_cast<std::size_t>(result.ptr - digits.data())});
    }

    [[nodiscard]] std::string_view text() const noexcept { return {text_.data(), size_}; }

  private:
    [[nodiscard]] std::size_t room() const noexcept { return capacity - size_; }

    std::array<char, capacity> text_{};
    std::size_t size_ = 0;
};

}  // namespace arrtools

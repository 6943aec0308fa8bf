#include "two_array_dialogue.hpp"

#include <algorithm>
#include <cstdint>

#include "platform.hpp"

namespace arrtools {
namespace {

struct IntArray {
    OwnedArray<int> values;
    int count = 0;
};

constexpr ArrayWording first_array{
    .size_prompt = "Enter the size of the first array: ",
    .elements_prompt = "Enter the elements of the first array: ",
    .prompt_name = "the first array",
    .name = "the first array",
};

constexpr ArrayWording second_array{
    .size_prompt = "Enter the size of the second array: ",
    .elements_prompt = "Enter the elements of the second array: ",
    .prompt_name = "the second array",
    .name = "the second array",
};

// Reads an array's size and then its values; nothing after a failure, which has ended the run.
// With `max_total`, the size may bring the values of both arrays, `before` of them read
// already, to no more than that.
std::optional<IntArray> read_array(Console& console, const ArrayWording& wording, int before = 0,
                                   std::optional<int> max_total = std::nullopt) noexcept {
    const std::optional<int> count = console.ask_count(wording);
    if (!count) {
        return std::nullopt;
    }
    if (max_total && std::int64_t{before} + *count > *max_total) {
        Message message;
        message.append("size of ").append(wording.name).append(": found ").append(*count);
        message.append(", but the two arrays together may hold at most ").append(*max_total);
        console.fail(message.append(" values").text());
        return std::nullopt;
    }
    IntArray array{console.create_array(*count, wording.name), *count};
    if (!array.values || !console.ask_values(array.values.get(), array.count, wording)) {
        return std::nullopt;
    }
    return array;
}

// An operation that cannot have memory for its result ends the run with a message that says
// what was being combined.
OwnedArray<int> combine(Console& console, TwoArrayOperation operation, const IntArray& first,
                        const IntArray& second, int& k) noexcept {
    OwnedArray<int> result =
        operation(first.values.get(), first.count, second.values.get(), second.count, k);
    if (!result) {
        Message message;
        message.append("combining arrays of ").append(first.count).append(" and ");
        console.fail(message.append(second.count).append(" values: out of memory").text());
    }
    return result;
}

}  // namespace

int run_two_array_dialogue(Console& console, std::string_view label, TwoArrayOperation operation,
                           std::optional<int> max_total) noexcept {
    return console.run([&] {
        std::optional<IntArray> first = read_array(console, first_array);
        if (!first) {
            return false;
        }
        std::optional<IntArray> second = read_array(console, second_array, first->count, max_total);
        if (!second) {
            return false;
        }
        std::sort(first->values.get(), first->values.get() + first->count);
        std::sort(second->values.get(), second->values.get() + second->count);

        int k = 0;
        const OwnedArray<int> result = combine(console, operation, *first, *second, k);
        if (!result) {
            return false;
        }

        OutputWriter& out = console.out();
        out.write(label);
        out.write_values(result.get(), k);
        out.write(line_end());
        return true;
    });
}

}  // namespace arrtools

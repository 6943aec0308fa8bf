#include "two_array_dialogue.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "platform.hpp"

namespace arrtools {
namespace {

struct IntArray {
    std::unique_ptr<int[]> values;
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

// Reads an array's size and then its values. With `max_total`, the size may bring the values
// of both arrays, `before` of them read already, to no more than that.
IntArray read_array(Console& console, const ArrayWording& wording, int before = 0,
                    std::optional<int> max_total = std::nullopt) {
    IntArray array;
    array.count = console.ask_count(wording);
    if (max_total && std::int64_t{before} + array.count > *max_total) {
        throw ConsoleError("size of " + std::string(wording.name) + ": found " +
                           std::to_string(array.count) +
                           ", but the two arrays together may hold at most " +
                           std::to_string(*max_total) + " values");
    }
    array.values = console.create_array(array.count, wording.name);
    console.ask_values(array.values.get(), array.count, wording);
    return array;
}

// The operation's own failures (memory, a result too large to count) end the run with a
// message that says what was being combined.
std::unique_ptr<int[]> combine(TwoArrayOperation operation, const IntArray& first,
                               const IntArray& second, int& k) {
    try {
        return operation(first.values.get(), first.count, second.values.get(), second.count, k);
    } catch (const std::exception& failure) {
        const bool out_of_memory = dynamic_cast<const std::bad_alloc*>(&failure) != nullptr;
        throw ConsoleError("combining arrays of " + std::to_string(first.count) + " and " +
                           std::to_string(second.count) +
                           " values: " + (out_of_memory ? "out of memory" : failure.what()));
    }
}

}  // namespace

int run_two_array_dialogue(Console& console, std::string_view label, TwoArrayOperation operation,
                           std::optional<int> max_total) {
    return console.run([&] {
        IntArray first = read_array(console, first_array);
        IntArray second = read_array(console, second_array, first.count, max_total);
        std::sort(first.values.get(), first.values.get() + first.count);
        std::sort(second.values.get(), second.values.get() + second.count);

        int k = 0;
        const std::unique_ptr<int[]> result = combine(operation, first, second, k);

        OutputWriter& out = console.out();
        out.write(label);
        out.write_values(result.get(), k);
        out.write(line_end());
        out.flush();
    });
}

}  // namespace arrtools

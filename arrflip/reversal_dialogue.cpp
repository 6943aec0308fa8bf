#include "reversal_dialogue.hpp"

#include "reverse_array.hpp"

namespace arrtools {
namespace {

// The prompts say "array", the messages "the array".
constexpr ArrayWording the_array{
    .size_prompt = "Enter the size of array: ",
    .elements_prompt = "Enter the elements of array: ",
    .prompt_name = "array",
    .name = "the array",
};

}  // namespace

int run_reversal_dialogue(Console& console) noexcept {
    return console.run([&] {
        const std::optional<int> n = console.ask_count(the_array);
        if (!n) {
            return false;
        }
        const OwnedArray<int> values = console.create_array(*n, the_array.name);
        if (!values || !console.ask_values(values.get(), *n, the_array)) {
            return false;
        }
        reverseArray(values.get(), *n);
        OutputWriter& out = console.out();
        out.write("Array after get reversed: ");
        out.write_values(values.get(), *n);
        return true;
    });
}

}  // namespace arrtools

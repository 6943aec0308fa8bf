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

int run_reversal_dialogue(Console& console) {
    return console.run([&] {
        const int n = console.ask_count(the_array);
        const std::unique_ptr<int[]> values = console.create_array(n, the_array.name);
        console.ask_values(values.get(), n, the_array);
        reverseArray(values.get(), n);
        OutputWriter& out = console.out();
        out.write("Array after get reversed: ");
        out.write_values(values.get(), n);
    });
}

}  // namespace arrtools

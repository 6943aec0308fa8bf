#include "two_array_dialogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "console.hpp"
#include "dialogue_run.hpp"
#include "platform.hpp"
#include "uninitialized_array.hpp"

namespace arrtools {
namespace {

// The two-array dialogue that arrmeet and arrjoin share.
class TwoArrayDialogue : public testing::DialogueRun {};

OwnedArray<int> out_of_memory(const int*, int, const int*, int, int&) noexcept {
    return nullptr;
}

// Both arrays as the operation is given them, the first and then the second.
OwnedArray<int> both_in_turn(const int* a, int m, const int* b, int n, int& k) noexcept {
    const auto first = static_cast<std::size_t>(m);
    const auto second = static_cast<std::size_t>(n);
    auto result = make_uninitialized_array<int>(first + second);
    std::copy(a, a + first, result.get());
    std::copy(b, b + second, result.get() + first);
    k = m + n;
    return result;
}

constexpr std::string_view all_prompts =
    "Enter the size of the first array: Enter the elements of the first array: "
    "Enter the size of the second array: Enter the elements of the second array: ";

// An operation that cannot have memory for its result ends the run with a message that says
// what it was combining.
TEST_F(TwoArrayDialogue, AnOperationOutOfMemoryIsReportedWithTheCounts) {
    const int status = run("2 1 2 1 3", [](Console& console) {
        return run_two_array_dialogue(console, "Label: ", out_of_memory);
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out(), all_prompts);
    EXPECT_EQ(err(),
              testing::system_lines("prog: combining arrays of 2 and 1 values: out of memory\n"));
}

// The dialogue sorts each array, and only its own values, before the operation sees them.
TEST_F(TwoArrayDialogue, HandsTheOperationEachArraySorted) {
    const int status = run("5 3 -1 3 2147483647 -2147483648\n4 9 0 9 -5\n", [](Console& console) {
        return run_two_array_dialogue(console, "Label: ", both_in_turn);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out(), std::string(all_prompts) + "Label: -2147483648 -1 3 3 2147483647 -5 0 9 9 " +
                         std::string(line_end()));
    EXPECT_EQ(err(), "");
}

}  // namespace
}  // namespace arrtools

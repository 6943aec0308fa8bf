#include "console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <string>

#include "dialogue_run.hpp"
#include "platform.hpp"
#include "reversal_dialogue.hpp"

namespace arrtools {
namespace {

using testing::DialogueRun;
using testing::system_lines;

TEST_F(DialogueRun, PromptsStillBufferedAtAFailureReachTheOutputFirst) {
    // The whole input is read at once, so the second prompt is still in the buffer when the
    // bad value is found.
    const int status = run("2 7 x", run_reversal_dialogue);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out(), "Enter the size of array: Enter the elements of array: ");
    EXPECT_EQ(err(),
              system_lines("prog: element 2 of the array: expected an integer, found \"x\"\n"));
}

TEST_F(DialogueRun, AskedAgainThePromptNamesTheValuesStillWanted) {
    const int status =
        run("4 1 x 7\n2 y\n3 99999999999\n4\n", run_reversal_dialogue, OnMistake::ask_again);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out(),
              "Enter the size of array: Enter the elements of array: "
              "Enter elements 2 to 4 of array: Enter elements 3 to 4 of array: "
              "Enter element 4 of array: Array after get reversed: 4 3 2 1 ");
    EXPECT_EQ(err(),
              system_lines("prog: element 2 of the array: expected an integer, found \"x\"\n"
                           "prog: element 3 of the array: expected an integer, found \"y\"\n"
                           "prog: element 4 of the array: found \"99999999999\", outside the "
                           "32-bit range -2147483648 to 2147483647\n"));
}

// The longest message is far shorter than a Message holds; were one longer, it would be cut
// off, not written past the end.
TEST(Message, TextPastItsCapacityIsCutOff) {
    Message message;
    const std::string text(Message::capacity - 3, 'a');
    message.append(text).append(-2147483648);
    EXPECT_EQ(message.text(), text + "-21");
    message.append("more");
    EXPECT_EQ(message.text(), text + "-21");
}

std::string as_quoted(std::string_view text) {
    Message message;
    quote(text, message);
    return std::string(message.text());
}

TEST(Quote, EscapesWhatCannotBePrintedAsItIs) {
    EXPECT_EQ(as_quoted("abc"), "\"abc\"");
    EXPECT_EQ(as_quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(as_quoted(std::string("\x01\x7f\xff\0", 4)), "\"\\x01\\x7F\\xFF\\x00\"");
    EXPECT_EQ(as_quoted("\t\n"), "\"\\x09\\x0A\"");
}

}  // namespace
}  // namespace arrtools

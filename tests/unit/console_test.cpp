#include "console.hpp"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <string>

#include "platform.hpp"
#include "reversal_dialogue.hpp"
#include "temp_fd.hpp"
#include "two_array_dialogue.hpp"

namespace arrtools {
namespace {

using testing::TempFd;

// `text` with each line ended as this system ends the lines of its text, messages included.
std::string system_lines(std::string_view text) {
    std::string lines;
    for (const char c : text) {
        lines += c == '\n' ? line_end() : std::string_view(&c, 1);
    }
    return lines;
}

// One run of a dialogue on memory files: what it wrote to each stream, and its status.
class DialogueRun : public ::testing::Test {
  protected:
    template <typename Dialogue>
    int run(std::string_view input, Dialogue dialogue, OnMistake on_mistake = OnMistake::end_run) {
        const TempFd in(input);
        Console console("prog", in.fd(), out_.fd(), err_.fd(), on_mistake);
        return dialogue(console);
    }
    [[nodiscard]] std::string out() const { return out_.contents(); }
    [[nodiscard]] std::string err() const { return err_.contents(); }

  private:
    TempFd out_;
    TempFd err_;
};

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
TEST_F(DialogueRun, AnOperationOutOfMemoryIsReportedWithTheCounts) {
    const int status = run("2 1 2 1 3", [](Console& console) {
        return run_two_array_dialogue(console, "Label: ", out_of_memory);
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out(), all_prompts);
    EXPECT_EQ(err(), system_lines("prog: combining arrays of 2 and 1 values: out of memory\n"));
}

// The dialogue sorts each array, and only its own values, before the operation sees them.
TEST_F(DialogueRun, HandsTheOperationEachArraySorted) {
    const int status = run("5 3 -1 3 2147483647 -2147483648\n4 9 0 9 -5\n", [](Console& console) {
        return run_two_array_dialogue(console, "Label: ", both_in_turn);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out(), std::string(all_prompts) + "Label: -2147483648 -1 3 3 2147483647 -5 0 9 9 " +
                         std::string(line_end()));
    EXPECT_EQ(err(), "");
}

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

// A file-size limit is a POSIX resource limit; tests/CMakeLists.txt lists this as skipped on
// Windows.
#if !defined(_WIN32)
// Standard output limited to 30 bytes takes the first prompt (25 bytes) and only part of the
// second, which goes out when the mistake after it is reported. Standard error is a pipe, which
// the limit does not reach.
TEST(AskingAgain, OutputThatFailsWhenAMistakeIsReportedEndsTheRun) {
    const TempFd in("2 1 x\n5\n");
    const TempFd out;
    std::array<int, 2> err{};
    ASSERT_EQ(pipe(err.data()), 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < 30) {
        GTEST_SKIP() << "the file size limit is already below 30 bytes";
    }
    rlimit limited = saved;
    limited.rlim_cur = 30;
    // Ignored, SIGXFSZ leaves the write to fail with EFBIG.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int status = 0;
    {
        Console console("prog", in.fd(), out.fd(), err[1], OnMistake::ask_again);
        status = run_reversal_dialogue(console);
    }
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    static_cast<void>(std::signal(SIGXFSZ, previous));
    close(err[1]);
    std::string message(200, '\0');
    const ssize_t got = read(err[0], message.data(), message.size());
    close(err[0]);
    message.resize(got > 0 ? static_cast<std::size_t>(got) : 0);

    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.contents(), "Enter the size of array: Enter");
    EXPECT_EQ(message, "prog: cannot write standard output: File too large\n");
}
#endif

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

#pragma once

#include <optional>
#include <string_view>

#include "int_reader.hpp"
#include "message.hpp"
#include "output_writer.hpp"
#include "terminal_line.hpp"
#include "uninitialized_array.hpp"

namespace arrtools {

// How a dialogue words its questions about one of its arrays.
struct ArrayWording {
    std::string_view size_prompt;      // "Enter the size of the first array: "
    std::string_view elements_prompt;  // "Enter the elements of the first array: "
    // The array in the prompt for the values still wanted after a mistake: "the first array" in
    // "Enter elements 3 to 5 of the first array: ".
    std::string_view prompt_name;
    std::string_view name;  // the array in messages: "the first array"
};

// What a mistake in the input does: a token that is not an integer, an integer outside the
// 32-bit range, a negative size. A person at a terminal can type it again; input from a pipe or
// a file has nobody to answer, so there the first mistake ends the run.
enum class OnMistake { end_run, ask_again };

// The console of one run: standard input read as integers, standard output written through a
// buffer that is flushed before every read that could wait, and a failure reported on standard
// error as one line that starts with the program's name. The buffers are taken when the run
// starts, so that memory short from the start is reported like any other failure.
//
// A failure ends the run: the step that meets it reports it and returns nothing (an empty
// optional, a null array, false), and the dialogue returns at once. Nothing on that road
// allocates or throws, since memory may be what ran out.
class Console {
  public:
    // Asks again after a mistake when `input_fd` is a terminal. `program` must outlive the
    // console.
    explicit Console(std::string_view program, int input_fd = 0, int output_fd = 1,
                     int error_fd = 2) noexcept;
    Console(std::string_view program, int input_fd, int output_fd, int error_fd,
            OnMistake on_mistake) noexcept;

    // Standard output, from the start of run() on.
    [[nodiscard]] OutputWriter& out() noexcept { return *out_; }

    // Writes the size prompt and reads the size of `array`: a count from 0 up. After a mistake
    // (when asking again) the prompt is written again.
    [[nodiscard]] std::optional<int> ask_count(const ArrayWording& array) noexcept;

    // Creates room for `count` values. The memory is only reserved: pages are taken as values
    // are stored, so a count larger than the input that follows costs no more than that input.
    [[nodiscard]] OwnedArray<int> create_array(int count, std::string_view array_name) noexcept;

    // Writes the elements prompt and reads `count` values into `values`, in the order they
    // arrive. After a mistake (when asking again) the values already read are kept and the
    // prompt asks for those still wanted.
    [[nodiscard]] bool ask_values(int* values, int count, const ArrayWording& array) noexcept;

    // Ends the run with `message`, for a failure that the dialogue itself finds: what standard
    // output holds goes out first, then the one line on standard error.
    void fail(std::string_view message) noexcept;

    // Runs `body`, which returns whether it went through, then flushes standard output.
    // Returns the exit status: 0, or 1 after the failure that stopped it was reported.
    // A complete run leaves a file on standard input just past the last value it used.
    template <typename Body>
    [[nodiscard]] int run(Body&& body) noexcept;

  private:
    [[nodiscard]] bool open() noexcept;
    [[nodiscard]] bool meet(ReadStatus status, Message& message,
                            std::string_view at_end_of_input) noexcept;
    [[nodiscard]] bool flush_at_end() noexcept;
    [[nodiscard]] int finish(bool completed) noexcept;
    void write_error_line(std::string_view message) noexcept;

    std::string_view program_;
    int input_fd_;
    int output_fd_;
    int error_fd_;
    OnMistake on_mistake_;
    TerminalLine line_;
    std::optional<OutputWriter> out_;
    std::optional<IntReader> in_;
};

// Appends `text` to `message` in quotes: bytes that are not printable ASCII, quotes and
// backslashes escaped.
void quote(std::string_view text, Message& message) noexcept;

template <typename Body>
int Console::run(Body&& body) noexcept {
    return finish(open() && body() && flush_at_end());
}

}  // namespace arrtools

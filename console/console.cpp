#include "console.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform.hpp"

namespace arrtools {
namespace {

// The prompt for values `first` to `last` (counted from 1) of an array, after a mistake.
Message rest_prompt(std::size_t first, std::size_t last, std::string_view array_name) noexcept {
    Message prompt;
    if (first == last) {
        prompt.append("Enter element ").append(last);
    } else {
        prompt.append("Enter elements ").append(first).append(" to ").append(last);
    }
    prompt.append(" of ").append(array_name).append(": ");
    return prompt;
}

}  // namespace

Console::Console(std::string_view program, int input_fd, int output_fd, int error_fd) noexcept
    : Console(program, input_fd, output_fd, error_fd,
              is_terminal(input_fd) ? OnMistake::ask_again : OnMistake::end_run) {}

Console::Console(std::string_view program, int input_fd, int output_fd, int error_fd,
                 OnMistake on_mistake) noexcept
    : program_(program),
      input_fd_(input_fd),
      output_fd_(output_fd),
      error_fd_(error_fd),
      on_mistake_(on_mistake) {}

bool Console::open() noexcept {
    report_file_size_limit_as_error();
    out_.emplace(output_fd_);
    in_.emplace(input_fd_, &*out_);
    if (!out_->has_buffer() || !in_->has_buffer()) {
        in_.reset();
        out_.reset();
        fail("buffers for standard input and output: out of memory");
        return false;
    }
    return true;
}

// The end of a run, complete or not: what the system asks of a program that ends (see
// leave_unused_input and keep_own_window_open). Returns the exit status.
int Console::finish(bool completed) noexcept {
    if (completed) {
        leave_unused_input(input_fd_, in_->unused_bytes());
    }
    keep_own_window_open(input_fd_, output_fd_);
    return completed ? 0 : 1;
}

std::optional<int> Console::ask_count(const ArrayWording& array) noexcept {
    for (;;) {
        out_->write(array.size_prompt);
        std::int32_t count = 0;
        const ReadStatus status = in_->read(count);
        if (status == ReadStatus::value && count >= 0) {
            return count;
        }
        Message message;
        message.append("size of ").append(array.name).append(": ");
        bool asked_again = false;
        if (status == ReadStatus::value) {
            message.append("found ").append(count).append(", a size cannot be negative");
            asked_again = meet_mistake(message);
        } else if (status == ReadStatus::end_of_input) {
            fail(message.append("end of input, no size given").text());
        } else {
            asked_again = meet_failed_read(status, message);
        }
        if (!asked_again) {
            return std::nullopt;
        }
    }
}

OwnedArray<int> Console::create_array(int count, std::string_view array_name) noexcept {
    OwnedArray<int> array = make_uninitialized_array<int>(static_cast<std::size_t>(count));
    if (!array) {
        Message message;
        message.append(array_name).append(" of ").append(count).append(" values: out of memory");
        fail(message.text());
    }
    return array;
}

bool Console::ask_values(int* values, int count, const ArrayWording& array) noexcept {
    out_->write(array.elements_prompt);
    const auto wanted = static_cast<std::size_t>(count);
    std::size_t stored = 0;
    for (;;) {
        std::size_t got = 0;
        const ReadStatus status = in_->read_values(values + stored, wanted - stored, got);
        stored += got;
        if (status == ReadStatus::value) {
            return true;
        }
        Message message;
        message.append("element ").append(stored + 1).append(" of ").append(array.name);
        message.append(": ");
        if (status == ReadStatus::end_of_input) {
            message.append("end of input after ").append(stored).append(" of ").append(count);
            fail(message.append(" values").text());
            return false;
        }
        if (!meet_failed_read(status, message)) {
            return false;
        }
        out_->write(rest_prompt(stored + 1, wanted, array.prompt_name).text());
    }
}

void Console::fail(std::string_view message) noexcept {
    report(message);
}

// A read that found no value, of the item that `message` names: a bad token is a mistake; a
// failed read or write ends the run. Returns whether the item is asked for again.
bool Console::meet_failed_read(ReadStatus status, Message& message) noexcept {
    switch (status) {
        case ReadStatus::not_integer:
            message.append("expected an integer, found ");
            quote(in_->token(), message);
            return meet_mistake(message);
        case ReadStatus::out_of_range:
            message.append("found ");
            quote(in_->token(), message);
            message.append(", outside the 32-bit range -2147483648 to 2147483647");
            return meet_mistake(message);
        case ReadStatus::read_error: {
            std::array<char, 256> reason{};
            message.append("cannot read standard input: ");
            fail(message.append(describe_error(in_->error_number(), reason)).text());
            return false;
        }
        case ReadStatus::output_failed:
            fail_output();
            return false;
        case ReadStatus::end_of_input:
        case ReadStatus::value:
            break;
    }
    fail(message.append("end of input").text());
    return false;
}

// Asking again, the mistake is reported and the rest of its line dropped, and the caller asks
// for what it still needs; otherwise the mistake ends the run. Returns whether to ask again.
bool Console::meet_mistake(const Message& message) noexcept {
    if (on_mistake_ == OnMistake::end_run) {
        fail(message.text());
        return false;
    }
    // Flushed here rather than in report(), which cannot let a write error end the run.
    if (!flush_output()) {
        return false;
    }
    report(message.text());
    in_->skip_line();
    return true;
}

// What is still buffered reaches standard output, or its failure ends the run. Returns whether
// it went through.
bool Console::flush_output() noexcept {
    if (!out_->flush()) {
        fail_output();
        return false;
    }
    return true;
}

void Console::fail_output() noexcept {
    const int error = out_->error();
    std::array<char, 256> reason{};
    Message message;
    message.append("cannot write standard output: ");
    message.append(error == write_made_no_progress ? std::string_view("a write made no progress")
                                                   : describe_error(error, reason));
    fail(message.text());
}

void Console::report(std::string_view message) noexcept {
    // The prompts written before the failed read belong on standard output. When output has
    // failed as well, the failure that stopped the run is still the one to report.
    if (out_) {
        static_cast<void>(out_->flush());
    }
    Message line;
    if (is_terminal(error_fd_) && out_ && !out_->at_line_start()) {
        line.append(line_end());
    }
    line.append(program_).append(": ").append(message).append(line_end());
    // Standard error that cannot be written leaves only the exit status to tell.
    static_cast<void>(write_fully(error_fd_, line.text()));
}

void quote(std::string_view text, Message& message) noexcept {
    message.append("\"");
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            const std::array<char, 2> escaped = {'\\', c};
            message.append({escaped.data(), escaped.size()});
        } else if (byte >= 0x20 && byte < 0x7F) {
            message.append({&c, 1});
        } else {
            constexpr std::string_view hex = "0123456789ABCDEF";
            const std::array<char, 4> escaped = {'\\', 'x', hex[byte >> 4U], hex[byte & 0x0FU]};
            message.append({escaped.data(), escaped.size()});
        }
    }
    message.append("\"");
}

}  // namespace arrtools

#include "console.hpp"

#include <cstddef>
#include <cstdint>

#include "platform.hpp"
#include "uninitialized_array.hpp"

namespace arrtools {
namespace {

// The prompt for values `first` to `last` (counted from 1) of an array, after a mistake.
std::string rest_prompt(std::size_t first, std::size_t last, std::string_view array_name) {
    const std::string of = " of " + std::string(array_name) + ": ";
    if (first == last) {
        return "Enter element " + std::to_string(last) + of;
    }
    return "Enter elements " + std::to_string(first) + " to " + std::to_string(last) + of;
}

}  // namespace

Console::Console(std::string_view program, int input_fd, int output_fd, int error_fd)
    : Console(program, input_fd, output_fd, error_fd,
              is_terminal(input_fd) ? OnMistake::ask_again : OnMistake::end_run) {}

Console::Console(std::string_view program, int input_fd, int output_fd, int error_fd,
                 OnMistake on_mistake)
    : program_(program),
      input_fd_(input_fd),
      output_fd_(output_fd),
      error_fd_(error_fd),
      on_mistake_(on_mistake) {}

void Console::open() {
    report_file_size_limit_as_error();
    try {
        out_.emplace(output_fd_);
        in_.emplace(input_fd_, &*out_);
    } catch (const std::bad_alloc&) {
        throw ConsoleError("buffers for standard input and output: out of memory");
    }
}

int Console::ask_count(const ArrayWording& array) {
    const std::string item = "size of " + std::string(array.name);
    for (;;) {
        out_->write(array.size_prompt);
        std::int32_t count = 0;
        const ReadStatus status = in_->read(count);
        if (status == ReadStatus::end_of_input) {
            throw ConsoleError(item + ": end of input, no size given");
        }
        if (status != ReadStatus::value) {
            meet_failed_read(status, item);
        } else if (count < 0) {
            meet_mistake(item + ": found " + std::to_string(count) + ", a size cannot be negative");
        } else {
            return count;
        }
    }
}

std::unique_ptr<int[]> Console::create_array(int count, std::string_view array_name) {
    const auto size = static_cast<std::size_t>(count);
    const auto out_of_memory = [&] {
        return ConsoleError(std::string(array_name) + " of " + std::to_string(count) +
                            " values: out of memory");
    };
    // No object may span more bytes than a pointer difference can count: on a 32-bit machine
    // that is 536,870,911 values, and a count above it is refused before any allocator sees it.
    if (size > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(int)) {
        throw out_of_memory();
    }
    try {
        return make_uninitialized_array<int>(size);
    } catch (const std::bad_alloc&) {
        throw out_of_memory();
    }
}

void Console::ask_values(int* values, int count, const ArrayWording& array) {
    out_->write(array.elements_prompt);
    const auto wanted = static_cast<std::size_t>(count);
    std::size_t stored = 0;
    for (;;) {
        std::size_t got = 0;
        const ReadStatus status = in_->read_values(values + stored, wanted - stored, got);
        stored += got;
        if (status == ReadStatus::value) {
            return;
        }
        const std::string item =
            "element " + std::to_string(stored + 1) + " of " + std::string(array.name);
        if (status == ReadStatus::end_of_input) {
            throw ConsoleError(item + ": end of input after " + std::to_string(stored) + " of " +
                               std::to_string(count) + " values");
        }
        meet_failed_read(status, item);
        out_->write(rest_prompt(stored + 1, wanted, array.prompt_name));
    }
}

// A read of `item` that found no value: a bad token is a mistake; a read error ends the run.
void Console::meet_failed_read(ReadStatus status, const std::string& item) {
    switch (status) {
        case ReadStatus::not_integer:
            meet_mistake(item + ": expected an integer, found " + quote(in_->token()));
            return;
        case ReadStatus::out_of_range:
            meet_mistake(item + ": found " + quote(in_->token()) +
                         ", outside the 32-bit range -2147483648 to 2147483647");
            return;
        case ReadStatus::read_error:
            throw ConsoleError(
                item + ": cannot read standard input: " + describe_errno(in_->error_number()));
        case ReadStatus::end_of_input:
        case ReadStatus::value:
            break;
    }
    throw ConsoleError(item + ": end of input");
}

// Asking again, the mistake is reported and the rest of its line dropped, and the caller asks
// for what it still needs; otherwise the mistake ends the run.
void Console::meet_mistake(const std::string& message) {
    if (on_mistake_ == OnMistake::end_run) {
        throw ConsoleError(message);
    }
    // Flushed here rather than in report(), which cannot let a write error end the run.
    out_->flush();
    report(message);
    in_->skip_line();
}

void Console::report(std::string_view message) noexcept {
    try {
        // The prompts written before the failed read belong on standard output.
        if (out_) {
            out_->flush();
        }
    } catch (const ConsoleError&) {
        // Output has failed as well; the failure that stopped the run is the one to report.
    }
    try {
        std::string line;
        if (is_terminal(error_fd_) && out_ && !out_->at_line_start()) {
            line += '\n';
        }
        line.append(program_).append(": ").append(message).append("\n");
        // Standard error that cannot be written leaves only the exit status to tell.
        static_cast<void>(write_fully(error_fd_, line));
    } catch (const std::bad_alloc&) {
        // Nothing is left to say it with; the exit status still tells.
    }
}

std::string quote(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            quoted += c;
        } else {
            constexpr std::string_view hex = "0123456789ABCDEF";
            quoted += "\\x";
            quoted += hex[byte >> 4U];
            quoted += hex[byte & 0x0FU];
        }
    }
    quoted += '"';
    return quoted;
}

}  // namespace arrtools

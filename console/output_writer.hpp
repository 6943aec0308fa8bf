#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "instruction_set.hpp"
#include "uninitialized_array.hpp"

namespace arrtools {

// Buffered writer on a file descriptor. Text and values collect in the buffer and reach the
// descriptor when it fills, on flush(), and before the tied reader waits for input.
// The first failed write is kept: from then on the writer discards what it is given, and
// flush() and error() tell the failure to whoever reports it. Nothing here throws.
class OutputWriter {
  public:
    static constexpr std::size_t default_capacity = std::size_t{1} << 19;

    // `set` chooses the form that formats values; a processor that lacks it gets the best it
    // has. Without memory for the buffer, has_buffer() is false, and the writer must not be
    // used.
    explicit OutputWriter(int fd, std::size_t capacity = default_capacity,
                          InstructionSet set = best_instruction_set()) noexcept;

    [[nodiscard]] bool has_buffer() const noexcept { return buffer_ != nullptr; }

    void write(std::string_view text) noexcept;

    // Each value in plain decimal followed by one blank.
    void write_values(const int* values, int count) noexcept {
        (this->*write_values_)(values, count);
    }

    // Writes what the buffer holds. False when this or an earlier write failed.
    [[nodiscard]] bool flush() noexcept;

    // After a failed write: the system's error code of the write, or write_made_no_progress. 0
    // before.
    [[nodiscard]] int error() const noexcept { return error_; }

    // Whether text is waiting in the buffer.
    [[nodiscard]] bool holds_output() const noexcept { return pos_ != buffer_.get(); }

    // Called with each chunk read from a terminal: its echo moves the terminal's cursor.
    void note_echo(std::string_view chunk) noexcept;

    // Whether the terminal this writes to has its cursor at the start of a line, as far as
    // this program's output and the echo of its terminal input tell.
    [[nodiscard]] bool at_line_start() const noexcept { return at_line_start_; }

  private:
    using WriteValues = void (OutputWriter::*)(const int*, int) noexcept;

    // The loop over the values, in the form of one instruction set, and one instantiation of it
    // for each form, each compiled for its instruction set.
    template <typename Form>
    [[gnu::always_inline]] void write_values_in(const int* values, int count) noexcept;
    [[nodiscard]] static WriteValues write_values_for(InstructionSet set) noexcept;
    void write_values_one_by_one(const int* values, int count) noexcept;
#if defined(ARRTOOLS_HAVE_X86_FORMS)
    void write_values_avx2(const int* values, int count) noexcept;
    void write_values_avx512(const int* values, int count) noexcept;
#endif
#if defined(ARRTOOLS_HAVE_NEON_FORMS)
    void write_values_neon(const int* values, int count) noexcept;
#endif

    // Writes out and empties the buffer, unless an earlier write failed.
    void drain() noexcept;

    // Longest text of one value: a sign, ten digits and the blank.
    static constexpr std::size_t max_value_text = 12;

    int fd_;
    WriteValues write_values_;
    bool to_terminal_;
    int error_ = 0;
    bool at_line_start_ = true;
    std::size_t capacity_;
    OwnedArray<char> buffer_;
    char* pos_;
};

// How many bytes from `out` format_decimal may overwrite.
inline constexpr std::size_t format_decimal_reach = 11;

// Writes `value` in plain decimal at `out` and returns the end of the text (at most 11 bytes).
// Bytes after that end, up to format_decimal_reach from `out`, may be overwritten.
char* format_decimal(char* out, std::int32_t value) noexcept;

#if defined(ARRTOOLS_HAVE_X86_FORMS) || defined(ARRTOOLS_HAVE_NEON_FORMS)
namespace detail {

// How many bytes from `out` a format_eight may overwrite.
inline constexpr std::size_t format_eight_reach = 112;

// Each writes the eight values at `values` in plain decimal at `out`, each followed by a blank,
// and returns the end of the text. Bytes after that end, up to format_eight_reach from `out`,
// may be overwritten. On x86-64 the first needs AVX2, BMI1 and BMI2, the second AVX-512 F, BW,
// VL, VBMI and VBMI2 as well; on arm64 the third (output_writer_neon.cpp) needs only NEON.
#if defined(ARRTOOLS_HAVE_X86_FORMS)
namespace avx2 {
char* format_eight(char* out, const std::int32_t* values) noexcept;
}
namespace avx512 {
char* format_eight(char* out, const std::int32_t* values) noexcept;
}
#else
namespace neon {
char* format_eight(char* out, const std::int32_t* values) noexcept;
}
#endif

}  // namespace detail
#endif

}  // namespace arrtools

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "instruction_set.hpp"

namespace arrtools {

// Buffered writer on a file descriptor. Text and values collect in the buffer and reach the
// descriptor when it fills, on flush(), and before the tied reader waits for input.
// A failed write throws ConsoleError once; after that the writer discards what it is given.
class OutputWriter {
  public:
    static constexpr std::size_t default_capacity = std::size_t{1} << 19;

    // `set` chooses the form that formats values; a processor that lacks it gets the best it
    // has.
    explicit OutputWriter(int fd, std::size_t capacity = default_capacity,
                          InstructionSet set = best_instruction_set());

    void write(std::string_view text);

    // Each value in plain decimal followed by one blank.
    void write_values(const int* values, int count) { (this->*write_values_)(values, count); }

    void flush();

    // Called with each chunk read from a terminal: its echo moves the terminal's cursor.
    void note_echo(std::string_view chunk) noexcept;

    // Whether the terminal this writes to has its cursor at the start of a line, as far as
    // this program's output and the echo of its terminal input tell.
    [[nodiscard]] bool at_line_start() const noexcept { return at_line_start_; }

  private:
    using WriteValues = void (OutputWriter::*)(const int*, int);

    // The loop over the values, in the form of one instruction set, and one instantiation of it
    // for each form, each compiled for its instruction set.
    template <typename Form>
    [[gnu::always_inline]] void write_values_in(const int* values, int count);
    [[nodiscard]] static WriteValues write_values_for(InstructionSet set) noexcept;
    void write_values_one_by_one(const int* values, int count);
#if defined(ARRTOOLS_HAVE_X86_FORMS)
    void write_values_avx2(const int* values, int count);
    void write_values_avx512(const int* values, int count);
#endif

    // Longest text of one value: a sign, ten digits and the blank.
    static constexpr std::size_t max_value_text = 12;

    int fd_;
    WriteValues write_values_;
    bool to_terminal_;
    bool failed_ = false;
    bool at_line_start_ = true;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    char* pos_;
};

// How many bytes from `out` format_decimal may overwrite.
inline constexpr std::size_t format_decimal_reach = 11;

// Writes `value` in plain decimal at `out` and returns the end of the text (at most 11 bytes).
// Bytes after that end, up to format_decimal_reach from `out`, may be overwritten.
char* format_decimal(char* out, std::int32_t value) noexcept;

#if defined(ARRTOOLS_HAVE_X86_FORMS)
namespace detail {

// How many bytes from `out` a format_eight may overwrite.
inline constexpr std::size_t format_eight_reach = 112;

// Each writes the eight values at `values` in plain decimal at `out`, each followed by a blank,
// and returns the end of the text. Bytes after that end, up to format_eight_reach from `out`,
// may be overwritten. The first needs AVX2, BMI1 and BMI2; the second AVX-512 F, BW, VL, VBMI
// and VBMI2 as well.
namespace avx2 {
char* format_eight(char* out, const std::int32_t* values) noexcept;
}
namespace avx512 {
char* format_eight(char* out, const std::int32_t* values) noexcept;
}

}  // namespace detail
#endif

}  // namespace arrtools

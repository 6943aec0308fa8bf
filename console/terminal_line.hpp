#pragma once

#include <string_view>

namespace arrtools {

// Where the cursor of the terminal that a person reads stands: at the start of a line or not, as
// far as the program's output and the echo of what the person typed tell. The console owns it;
// the writer tells it what it wrote to the terminal, the reader what was typed there. A failure
// reported on a terminal starts a line of its own when the cursor is not at the start of one.
class TerminalLine {
  public:
    // Text that reached the terminal: the cursor follows its last byte.
    void wrote(std::string_view text) noexcept {
        if (!text.empty()) {
            at_line_start_ = text.back() == '\n';
        }
    }

    // A chunk of typed input, just read. The terminal echoed it as it was typed; a chunk typed
    // ahead, before output that was still to go out, was echoed before that output, which then
    // moved the cursor on.
    void typed(std::string_view chunk, bool typed_ahead) noexcept {
        if (!typed_ahead) {
            wrote(chunk);
        }
    }

    [[nodiscard]] bool at_line_start() const noexcept { return at_line_start_; }

  private:
    bool at_line_start_ = true;
};

}  // namespace arrtools

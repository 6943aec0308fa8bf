#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console.hpp"
#include "platform.hpp"
#include "temp_fd.hpp"

namespace arrtools::testing {

// `text` with each line ended as this system ends the lines of its text, messages included.
inline std::string system_lines(std::string_view text) {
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

}  // namespace arrtools::testing

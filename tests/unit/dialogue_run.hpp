#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console.hpp"
#include "temp_fd.hpp"

namespace arrtools::testing {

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

// When a program keeps its console window open at its end: only where the window was made for
// it alone and a person both types into it and reads it.
#include "console_window.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace arrtools {
namespace {

struct Case {
    std::string_view name;
    ConsoleAttachment console;
    bool closes_unread;
};

constexpr Case cases[] = {
    {"started from Explorer", {1, true, true}, true},
    {"started from cmd or PowerShell, which share the console", {2, true, true}, false},
    {"started by a script in a shell started by a shell", {3, true, true}, false},
    {"no console at all (a service, or Wine without a terminal)", {0, false, false}, false},
    {"alone, input from a file", {1, false, true}, false},
    {"alone, output to a file or a pipe", {1, true, false}, false},
    {"alone, neither side the console", {1, false, false}, false},
};

TEST(ConsoleWindow, StaysOpenOnlyWhenTheProgramIsAloneAtItsConsole) {
    for (const Case& c : cases) {
        EXPECT_EQ(window_closes_unread(c.console), c.closes_unread) << c.name;
    }
}

}  // namespace
}  // namespace arrtools

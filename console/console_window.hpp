#pragma once

// When the console window closes before its last lines can be read: the rule alone, which
// platform_windows.cpp asks with what the system tells it, kept here to be tested anywhere.

namespace arrtools {

// What a program sees of the console it runs in as it ends.
struct ConsoleAttachment {
    // The processes attached to the console, this program among them (GetConsoleProcessList):
    // 0 when it has none, 1 when the console was made for this program alone, as when started
    // from Explorer, more when it shares a shell's or a script's.
    unsigned long processes;
    bool input_is_console;   // standard input reads the console, not a file or a pipe
    bool output_is_console;  // standard output writes to it
};

// Whether the window goes when this program ends, unread: the console is this program's alone,
// and a person types into it and reads it. A pipe or a file on either side means another
// program or a script started it, and then nothing may change.
[[nodiscard]] constexpr bool window_closes_unread(const ConsoleAttachment& console) noexcept {
    return console.processes == 1 && console.input_is_console && console.output_is_console;
}

}  // namespace arrtools

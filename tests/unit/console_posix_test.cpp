// The console's tests that need what POSIX systems have: a file-size limit is a POSIX resource
// limit. tests/CMakeLists.txt takes them only there, and lists them as skipped on Windows.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <string>

#include "console.hpp"
#include "reversal_dialogue.hpp"
#include "temp_fd.hpp"

namespace arrtools {
namespace {

using testing::TempFd;

// Standard output limited to 30 bytes takes the first prompt (25 bytes) and only part of the
// second, which goes out when the mistake after it is reported. Standard error is a pipe, which
// the limit does not reach.
TEST(AskingAgain, OutputThatFailsWhenAMistakeIsReportedEndsTheRun) {
    const TempFd in("2 1 x\n5\n");
    const TempFd out;
    std::array<int, 2> err{};
    ASSERT_EQ(pipe(err.data()), 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < 30) {
        GTEST_SKIP() << "the file size limit is already below 30 bytes";
    }
    rlimit limited = saved;
    limited.rlim_cur = 30;
    // Ignored, SIGXFSZ leaves the write to fail with EFBIG.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int status = 0;
    {
        Console console("prog", in.fd(), out.fd(), err[1], OnMistake::ask_again);
        status = run_reversal_dialogue(console);
    }
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    static_cast<void>(std::signal(SIGXFSZ, previous));
    close(err[1]);
    std::string message(200, '\0');
    const ssize_t got = read(err[0], message.data(), message.size());
    close(err[0]);
    message.resize(got > 0 ? static_cast<std::size_t>(got) : 0);

    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.contents(), "Enter the size of array: Enter");
    EXPECT_EQ(message, "prog: cannot write standard output: File too large\n");
}

}  // namespace
}  // namespace arrtools

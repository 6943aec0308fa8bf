// The output writer's tests that need what POSIX systems have; tests/CMakeLists.txt takes them
// only there, and lists them as skipped on Windows.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "failed_write.hpp"
#include "platform.hpp"

namespace arrtools {
namespace {

using testing::expect_failure_kept;

// A descriptor that is not open fails with EBADF; /dev/full with ENOSPC.
TEST(OutputWriter, AFailedWriteIsKeptWithTheSystemsReason) {
    EXPECT_EQ(write_fully(-1, "x").error, EBADF);
    expect_failure_kept(-1, EBADF);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's C interface is variadic.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    expect_failure_kept(full, ENOSPC);
    close(full);
}

}  // namespace
}  // namespace arrtools

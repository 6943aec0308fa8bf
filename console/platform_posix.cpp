#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include "platform.hpp"

namespace arrtools {
namespace {

// Waits up to `timeout_ms` (-1: as long as it takes) until `fd` is ready for `events`, or has
// an error or a hang-up that the next read or write will report.
bool wait_until_ready(int fd, short events, int timeout_ms) noexcept {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeout_ms);
        if (ready >= 0 || errno != EINTR) {
            return ready > 0;
        }
    }
}

// After a read or write that failed: whether to try it again, because a signal interrupted it
// or because the descriptor is non-blocking and is now ready. Otherwise errno tells why.
bool worth_retrying(int fd, short events) noexcept {
    if (errno == EINTR) {
        return true;
    }
    return (errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_ready(fd, events, -1);
}

}  // namespace

IoResult write_fully(int fd, std::string_view data) noexcept {
    IoResult result;
    while (result.bytes != data.size()) {
        const ssize_t written = ::write(fd, data.data() + result.bytes, data.size() - result.bytes);
        if (written == 0) {
            result.error = write_made_no_progress;
            break;
        }
        if (written < 0) {
            if (worth_retrying(fd, POLLOUT)) {
                continue;
            }
            result.error = errno;
            break;
        }
        result.bytes += static_cast<std::size_t>(written);
    }
    return result;
}

IoResult read_some(int fd, char* data, std::size_t size) noexcept {
    for (;;) {
        const ssize_t got = ::read(fd, data, size);
        if (got > 0) {
            return {.bytes = static_cast<std::size_t>(got)};
        }
        if (got == 0) {
            return {.ended = true};
        }
        if (!worth_retrying(fd, POLLIN)) {
            return {.error = errno};
        }
    }
}

bool input_ready(int fd) noexcept {
    return wait_until_ready(fd, POLLIN, 0);
}

bool is_terminal(int fd) noexcept {
    return isatty(fd) == 1;
}

std::string_view line_end() noexcept {
    return "\n";
}

void report_file_size_limit_as_error() noexcept {
#if defined(SIGXFSZ)
    // Output past a file-size limit then fails with EFBIG and is reported like any failed
    // write, instead of the signal ending the program with nothing said.
    static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
#endif
}

// A pipe the caller made larger stays as it is, and where pipes cannot be resized (a system without
// F_SETPIPE_SZ, or over the user's limit) it works as it is.
void enlarge_pipe(int fd, std::size_t bytes) noexcept {
#if defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) {
        return;
    }
    const auto wanted = static_cast<int>(bytes);
    // NOLINTBEGIN(cppcoreguidelines-pro-type-vararg): fcntl's C interface is variadic.
    const int current = fcntl(fd, F_GETPIPE_SZ);
    if (current >= 0 && current < wanted) {
        static_cast<void>(fcntl(fd, F_SETPIPE_SZ, wanted));
    }
    // NOLINTEND(cppcoreguidelines-pro-type-vararg)
#else
    static_cast<void>(fd);
    static_cast<void>(bytes);
#endif
}

// An array is filled from its front as values arrive: each fault of the part that whole 2 MiB
// pages cover takes one such page instead of 512 small ones, a tenth of the faults of a large
// array. Pages are still taken only where values are stored.
void advise_huge_pages(void* start, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
    constexpr std::size_t huge_page = std::size_t{1} << 21U;
    void* first = start;
    std::size_t after_first = bytes;
    if (std::align(huge_page, huge_page, first, after_first) != nullptr) {
        static_cast<void>(madvise(first, after_first & ~(huge_page - 1), MADV_HUGEPAGE));
    }
#else
    static_cast<void>(start);
    static_cast<void>(bytes);
#endif
}

// Only a regular file: a pipe, a terminal or a device has no offset that a next reader would
// share. Asked once, as the run ends, and only when bytes were read ahead.
void leave_unused_input(int fd, std::size_t unused) noexcept {
    struct stat status {};
    if (unused == 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    static_cast<void>(lseek(fd, -static_cast<off_t>(unused), SEEK_CUR));
}

// A terminal window stays open after the program ends.
void keep_own_window_open(int /*input_fd*/, int /*output_fd*/) noexcept {}

namespace {

// strerror_r comes in two forms: the GNU one returns the text, which may be a static string
// rather than `buffer`; the POSIX one fills `buffer` and returns 0 or an error.
[[maybe_unused]] std::string_view strerror_r_text(const char* text,
                                                  std::span<char> /*buffer*/) noexcept {
    return text;
}

[[maybe_unused]] std::string_view strerror_r_text(int result, std::span<char> buffer) noexcept {
    return result == 0 ? std::string_view(buffer.data()) : std::string_view("Unknown error");
}

}  // namespace

std::string_view describe_error(int code, std::span<char> buffer) noexcept {
    if (buffer.empty()) {
        return {};
    }
    buffer[0] = '\0';
    return strerror_r_text(strerror_r(code, buffer.data(), buffer.size()), buffer);
}

}  // namespace arrtools

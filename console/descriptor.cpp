#include "descriptor.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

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

int write_fully(int fd, std::string_view data) noexcept {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written == 0) {
            return write_made_no_progress;
        }
        if (written < 0) {
            if (worth_retrying(fd, POLLOUT)) {
                continue;
            }
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

ssize_t read_some(int fd, char* data, std::size_t size) noexcept {
    for (;;) {
        const ssize_t got = ::read(fd, data, size);
        if (got >= 0 || !worth_retrying(fd, POLLIN)) {
            return got;
        }
    }
}

bool input_ready(int fd) noexcept {
    return wait_until_ready(fd, POLLIN, 0);
}

}  // namespace arrtools

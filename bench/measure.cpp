// Runs a command with this process's standard input and output and writes its peak resident
// memory in KiB to the descriptor given first. A process started straight from the benchmark
// script would report the script's own memory as its peak, which the kernel carries over into
// the program it executes; a child forked from this small process starts afresh.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

int main(int argc, char** argv) {
    if (argc < 3) {
        static_cast<void>(std::fputs("usage: bench_measure REPORT-FD COMMAND [ARG...]\n", stderr));
        return 2;
    }
    const std::string_view fd_text = argv[1];
    int report_fd = -1;
    const auto [fd_end, fd_error] =
        std::from_chars(fd_text.data(), fd_text.data() + fd_text.size(), report_fd);
    if (fd_error != std::errc{} || fd_end != fd_text.data() + fd_text.size() || report_fd < 0) {
        static_cast<void>(
            std::fputs("bench_measure: REPORT-FD must be a descriptor number\n", stderr));
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        close(report_fd);
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 2;
    }
    // glibc declares rusage's fields in unions.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access)
    const std::string report = std::to_string(usage.ru_maxrss) + "\n";
    if (write(report_fd, report.data(), report.size()) != static_cast<ssize_t>(report.size())) {
        std::perror("report");
        return 2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <array>
#include <stdexcept>

#include "temp_fd.hpp"

namespace arrtools::testing {
namespace {

// A new file in the temporary folder that goes when its last descriptor is closed.
int open_temporary_file() {
    std::array<char, MAX_PATH + 1> folder{};
    std::array<char, MAX_PATH + 1> path{};
    if (GetTempPathA(static_cast<DWORD>(folder.size()), folder.data()) == 0 ||
        GetTempFileNameA(folder.data(), "arr", 0, path.data()) == 0) {
        return -1;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): _open's C interface is variadic.
    return _open(path.data(), _O_RDWR | _O_BINARY | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
}

}  // namespace

TempFd::TempFd(std::string_view contents) : fd_(open_temporary_file()) {
    if (fd_ < 0 ||
        _write(fd_, contents.data(), static_cast<unsigned>(contents.size())) !=
            static_cast<int>(contents.size()) ||
        _lseeki64(fd_, 0, SEEK_SET) != 0) {
        throw std::runtime_error("cannot set up a temporary file");
    }
}

TempFd::~TempFd() {
    _close(fd_);
}

std::string TempFd::contents() const {
    const long long offset = _lseeki64(fd_, 0, SEEK_CUR);
    std::string text;
    std::array<char, 4096> chunk{};
    _lseeki64(fd_, 0, SEEK_SET);
    for (;;) {
        const int got = _read(fd_, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got <= 0) {
            break;
        }
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    _lseeki64(fd_, offset, SEEK_SET);
    return text;
}

}  // namespace arrtools::testing

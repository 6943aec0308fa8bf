// Loaded into a program under test with LD_PRELOAD: every write to the descriptor named in
// ARRTOOLS_ZERO_WRITE_FD reports 0 bytes written and takes nothing, as writes on some file
// systems do. Writes to other descriptors go through.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool takes_no_bytes(int fd) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the programs under test run on one thread.
    const char* const named = std::getenv("ARRTOOLS_ZERO_WRITE_FD");
    return named != nullptr && std::string_view(named) == std::to_string(fd);
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): libc's names are reserved.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (size > 0 && takes_no_bytes(fd)) {
        return 0;
    }
    using Write = ssize_t (*)(int, const void*, size_t);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym gives a data pointer.
    static const auto next_write = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    return next_write(fd, data, size);
}

#include "image_privacy/bytes/picture_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/os_error.hpp"

namespace zelt::image_privacy {

Result<UniqueFd> open_for_reading(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return fail(os_error_text(errno));
    return fd;
}

std::optional<std::string> not_regular_reason(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return os_error_text(EISDIR);
    return std::string("Not a regular file");
}

Result<std::vector<std::uint8_t>> read_prefix(int fd, std::uint64_t size) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    std::size_t used = 0;
    while (used < data.size()) {
        ssize_t n = ::pread(fd, data.data() + used, data.size() - used, static_cast<off_t>(used));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    data.resize(used);
    return data;
}

}  // namespace zelt::image_privacy

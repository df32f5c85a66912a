#include "image_privacy/bytes/picture_file.hpp"

#include <unistd.h>

#include <cerrno>

#include "lib/os_error.hpp"

namespace zelt::image_privacy {

// Reads from offset 0 with pread, retrying on EINTR, until size bytes are in or the file ends
// early; a short file gives a shorter vector, and any other error gives the operating system's
// text.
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

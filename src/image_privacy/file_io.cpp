/*
 * Reads whole files into memory. read_whole_file opens the path read-only and close-on-exec, then
 * hands the descriptor to read_to_end, which reads until end of file. Failures come back as the
 * operating system's error text.
 */
#include "image_privacy/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/os_error.hpp"
#include "lib/unique_fd.hpp"

namespace zelt::image_privacy {

Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fail(os_error_text(errno));
    return read_to_end(fd.get());
}

Result<std::vector<std::uint8_t>> read_to_end(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
    // Read straight into the buffer, sized from the file and grown when the
    // file grows meanwhile.
    std::vector<std::uint8_t> data(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1
                                                                         : std::size_t{1} << 16);
    std::size_t used = 0;
    while (true) {
        // A regular file's buffer is one byte over its size, so a file that did not grow ends on a
        // zero read without resizing. Other descriptors start at 64 KiB, and a full buffer
        // doubles.
        if (used == data.size()) data.resize(data.size() * 2);
        ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n < 0) {
            // A read cut short by a signal is retried, not reported.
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

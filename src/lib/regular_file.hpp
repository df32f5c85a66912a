#pragma once
// Opening a file the user names, to read it. Only a regular file is taken: a
// FIFO would hold the reader until a writer came, a device such as /dev/zero
// would feed it without end.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include <optional>
#include <string>
#include <variant>

#include "lib/unique_fd.hpp"

namespace zelt {

struct RegularFile {
    UniqueFd fd;
    struct stat info {};  // of what was opened
};

struct OpenFailure {
    enum class Stage { open, stat, type } stage;
    // The errno value; EISDIR for a folder, 0 for any other file that is not
    // regular.
    int code = 0;

    // The operating system's text for the code, or "Not a regular file".
    std::string text() const;
};

// Opening never waits (O_NONBLOCK: a FIFO without a writer opens at once), the
// descriptor is not inherited, and the type is that of what was opened.
std::variant<RegularFile, OpenFailure> open_regular_file(const std::string& path);

// Reads a descriptor to its end through buffer, handing each piece to
// consume(data, size), which answers false to stop; interrupted reads are
// retried. Answers 0, the errno of a failed read, or -1 when consume stopped.
template <class Consume>
int read_to_end(int fd, char* buffer, std::size_t capacity, Consume&& consume) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, capacity);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (!consume(buffer, static_cast<std::size_t>(n))) return -1;
    }
}

// Why a file of this type is refused ("Is a directory", "Not a regular
// file"), nullopt for a regular file.
std::optional<std::string> not_regular_reason(mode_t mode);

}  // namespace zelt

#pragma once
// Opening a file the user names, to read it. Only a regular file is taken: a
// FIFO would hold the reader until a writer came, a device such as /dev/zero
// would feed it without end.
#include <sys/stat.h>
#include <sys/types.h>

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

// Why a file of this type is refused ("Is a directory", "Not a regular
// file"), nullopt for a regular file.
std::optional<std::string> not_regular_reason(mode_t mode);

}  // namespace zelt

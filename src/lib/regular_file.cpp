/*
 * Opens a path for reading and keeps it only when fstat on the opened descriptor shows a regular
 * file, reporting the stage that failed otherwise. type_failure is the one rule behind both this
 * and the mode-only check.
 */
#include "lib/regular_file.hpp"

#include <fcntl.h>

#include <cerrno>

#include "lib/os_error.hpp"

namespace zelt {
namespace {

std::optional<OpenFailure> type_failure(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    // EISDIR lets text() give the system's message; 0 selects the fixed phrase.
    return OpenFailure{OpenFailure::Stage::type, S_ISDIR(mode) ? EISDIR : 0};
}

}  // namespace

std::string OpenFailure::text() const { return code != 0 ? os_error_text(code) : std::string("Not a regular file"); }

std::variant<RegularFile, OpenFailure> open_regular_file(const std::string& path) {
    RegularFile file{UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY))};
    if (!file.fd.valid()) return OpenFailure{OpenFailure::Stage::open, errno};
    if (::fstat(file.fd.get(), &file.info) != 0) return OpenFailure{OpenFailure::Stage::stat, errno};
    if (auto refused = type_failure(file.info.st_mode)) return *refused;
    return file;
}

std::optional<std::string> not_regular_reason(mode_t mode) {
    if (auto refused = type_failure(mode)) return refused->text();
    return std::nullopt;
}

}  // namespace zelt

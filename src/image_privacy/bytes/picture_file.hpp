#pragma once
// The picture file a user names, opened for reading. Only a regular file is
// taken: a FIFO would block the caller, a device would feed bytes without end.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.hpp"
#include "lib/unique_fd.hpp"

namespace zelt::image_privacy {

// Opening never waits (a FIFO without a writer opens at once); the error is
// the operating system's text.
Result<UniqueFd> open_for_reading(const std::string& path);

// Why a file of this type is refused ("Is a directory", "Not a regular
// file"), nullopt for a regular file.
std::optional<std::string> not_regular_reason(mode_t mode);

// The first `size` bytes of the file, fewer when it was cut short meanwhile;
// nothing past them is read.
Result<std::vector<std::uint8_t>> read_prefix(int fd, std::uint64_t size);

}  // namespace zelt::image_privacy

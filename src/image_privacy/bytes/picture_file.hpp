#pragma once
// The picture file a user names, read once it is open (lib/regular_file.hpp).
#include <cstdint>
#include <vector>

#include "lib/result.hpp"

namespace zelt::image_privacy {

// The first `size` bytes of the file, fewer when it was cut short meanwhile;
// nothing past them is read.
Result<std::vector<std::uint8_t>> read_prefix(int fd, std::uint64_t size);

}  // namespace zelt::image_privacy

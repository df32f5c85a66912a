#pragma once
// Whole-file reads.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace zelt::image_privacy {

// The error is the operating system's text ("No such file or directory").
Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path);
// Everything from an open descriptor's current position on.
Result<std::vector<std::uint8_t>> read_to_end(int fd);

}  // namespace zelt::image_privacy

#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "lib/result.hpp"

namespace zelt::diagram {

// Writes bytes as the whole content of the file at path, creating it or
// replacing it. A regular file is replaced through a temporary file renamed
// over it, so a failed write never leaves it truncated; it keeps its mode.
// A file the caller may not write is refused as a plain write would be. The
// error is the operating system's text.
Status replace_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace zelt::diagram

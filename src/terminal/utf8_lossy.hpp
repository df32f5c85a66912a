#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace zelt::terminal {

// The bytes as UTF-8 text, each maximal invalid subpart replaced by U+FFFD.
// Nothing is carried between calls: a character cut at the end of the bytes
// becomes a replacement character.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace zelt::terminal

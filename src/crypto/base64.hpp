#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelt::crypto {

// Standard alphabet, with padding.
std::string encode_base64(std::span<const std::uint8_t> bytes);

// Accepts only what encode_base64 can produce: standard alphabet, length a
// multiple of four, canonical padding, zero trailing bits, no whitespace.
std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text);

}  // namespace zelt::crypto

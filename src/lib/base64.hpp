#pragma once
// RFC 4648 Base64, read strictly: each byte string has exactly one text, so
// only what the writer produces is accepted (no whitespace, canonical padding,
// zero bits past the last whole byte).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace zelt {

struct Base64Form {
    bool url_safe;  // "-" and "_" in place of "+" and "/"
    bool padded;    // written with "=" padding and read only with it; else written
                    // without and read with or without it
};

// The standard alphabet with padding.
inline constexpr Base64Form base64_standard{false, true};
// The URL-safe alphabet as tokens carry it: no padding.
inline constexpr Base64Form base64_url{true, false};

std::string encode_base64(std::span<const std::uint8_t> bytes, Base64Form form = base64_standard);
std::string encode_base64(std::string_view bytes, Base64Form form = base64_standard);

// The error names the first fault, in the words users see: "Invalid symbol
// 33, offset 4.", "Invalid input length.", "Invalid padding." or "Invalid
// last symbol 53, offset 6." (a byte is named by its value, never echoed).
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text, Base64Form form = base64_standard);
// The same, with the bytes held in a string.
Result<std::string> decode_base64_to_string(std::string_view text, Base64Form form = base64_standard);

}  // namespace zelt

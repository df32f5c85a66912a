#pragma once

#include <cstdint>
#include <span>

namespace zelt::crypto {

// Well-formed UTF-8 only: no overlong forms, surrogates or code points past U+10FFFF.
bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace zelt::crypto

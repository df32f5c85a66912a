#pragma once
// Password-based encryption of a text into a payload text, and back.
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace zelt::crypto {

// The payload text for the plaintext under a fresh salt and nonce.
Result<std::string> encrypt_text(std::string_view plaintext, std::string_view password, std::string_view algorithm);

// The text inside a payload text; the cipher comes from the payload.
Result<std::string> decrypt_text(std::string_view encoded, std::string_view password);

}  // namespace zelt::crypto

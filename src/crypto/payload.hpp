#pragma once
// The self-describing envelope of an encrypted text and its outer Base64 form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace zelt::crypto {

// Field values as they travel: the cipher's name and three Base64 texts.
struct EncryptedPayload {
    std::string alg;
    std::string salt;
    std::string iv;
    std::string ct;
};

// The envelope with its Base64 fields decoded.
struct DecodedPayload {
    std::string alg;
    std::vector<std::uint8_t> salt;
    std::vector<std::uint8_t> iv;
    std::vector<std::uint8_t> ct;
};

// Compact JSON with the members in the order alg, salt, iv, ct, then Base64.
Result<std::string> write_payload_text(const EncryptedPayload& payload);

// An object with each of the four members exactly once as a string (any
// order, other members ignored), or an array of exactly four strings.
std::optional<EncryptedPayload> read_payload_json(std::string_view json_text);

// Outer Base64, UTF-8, the envelope, then each field's Base64, failing with
// the text of the first check that does not hold.
Result<DecodedPayload> read_payload_text(std::string_view encoded);

}  // namespace zelt::crypto

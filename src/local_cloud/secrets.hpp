#pragma once
// Random values, digests and encodings for tokens and stored secrets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace zelt::local_cloud {

// Cryptographically random bytes; aborts the process if the system RNG fails,
// since no safe fallback exists.
std::string random_bytes(std::size_t count);

// Random text of `length` characters from [A-Za-z0-9], without modulo bias.
std::string random_alnum(std::size_t length);

std::string sha256(std::string_view bytes);
std::string hmac_sha256(std::string_view key, std::string_view message);
bool equal_in_constant_time(std::string_view a, std::string_view b);

// The installation's token-signing key: created on first use (32 random bytes,
// mode 0600, whole or not at all, never replaced; an empty file is made
// again), read back afterwards; any other damage is an error.
Result<std::string> load_or_create_key(const std::string& path);

// The installation's API key, which every caller without a user token must
// present: "zelt" and 35 random letters and digits, made once. It stays the
// same across runs, so the client's stored sign-in (filed under it) survives.
Result<std::string> load_or_create_api_key(const std::string& path);
bool plausible_api_key(std::string_view key);

}  // namespace zelt::local_cloud

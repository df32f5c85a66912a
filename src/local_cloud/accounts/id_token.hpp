#pragma once
// ID tokens: JWTs signed HS256 with the installation key. The client library
// only decodes them; this service checks them on every document request.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace zelt::local_cloud {

struct IdClaims {
    std::string uid;
    std::string email;
    std::string name;  // empty: no display name
    std::int64_t auth_time = 0;
    std::int64_t iat = 0;
    std::int64_t exp = 0;
    // The issue time in microseconds, so a password change revokes exactly the
    // tokens issued before it; 0 (absent) counts as the start of `iat`'s second.
    std::int64_t issued_us = 0;
};

enum class TokenProblem { malformed, bad_signature, expired };

std::string sign_id_token(const IdClaims& claims, std::string_view project_id, std::string_view key);

// Checks form, algorithm, signature, issuer and audience, then expiry against
// `now` (seconds since the epoch).
std::variant<IdClaims, TokenProblem> verify_id_token(std::string_view token, std::string_view project_id,
                                                     std::string_view key, std::int64_t now);

}  // namespace zelt::local_cloud

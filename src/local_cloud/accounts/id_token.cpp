/*
 * Builds and checks the HS256 ID tokens. sign_id_token serializes the claims after a fixed header
 * and appends an HMAC-SHA256, made with the installation key, over "header.payload".
 * verify_id_token undoes those steps and refuses any token whose signature does not match before
 * it reads a single claim. Both sides build the issuer from the project id with the same helper,
 * so a token verifies only under the project id that signed it.
 */
#include "local_cloud/accounts/id_token.hpp"

#include <nlohmann/json.hpp>

#include "lib/base64.hpp"
#include "local_cloud/secrets.hpp"

namespace zelt::local_cloud {

namespace {

constexpr std::string_view k_header = R"({"alg":"HS256","typ":"JWT"})";

std::string issuer(std::string_view project_id) { return "https://securetoken.google.com/" + std::string(project_id); }

}  // namespace

std::string sign_id_token(const IdClaims& claims, std::string_view project_id, std::string_view key) {
    // ordered_json keeps the keys in the listed order, so the same claims always give the same
    // payload text and the same signature.
    nlohmann::ordered_json payload = {
        {"iss", issuer(project_id)},
        {"aud", project_id},
        {"auth_time", claims.auth_time},
        {"user_id", claims.uid},
        {"sub", claims.uid},
        {"iat", claims.iat},
        {"exp", claims.exp},
        {"email", claims.email},
        {"email_verified", false},
        {"firebase", {{"identities", {{"email", {claims.email}}}}, {"sign_in_provider", "password"}}},
    };
    if (!claims.name.empty()) payload["name"] = claims.name;
    // Left out when zero; the verifier's number helper reads a missing claim back as zero, so both
    // cases mean the same.
    if (claims.issued_us != 0) payload["iat_us"] = claims.issued_us;
    std::string signing_input = encode_base64(k_header, base64_url) + "." + encode_base64(payload.dump(), base64_url);
    const std::string signature = hmac_sha256(key, signing_input);
    return signing_input + "." + encode_base64(signature, base64_url);
}

std::variant<IdClaims, TokenProblem> verify_id_token(std::string_view token, std::string_view project_id,
                                                     std::string_view key, std::int64_t now) {
    const auto first = token.find('.');
    if (first == std::string_view::npos) return TokenProblem::malformed;
    const auto second = token.find('.', first + 1);
    // The token must have exactly two dots. Forms such as "a.b" or "a.b.c.d" are malformed.
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return TokenProblem::malformed;

    const auto header_text = decode_base64_to_string(token.substr(0, first), base64_url);
    const auto payload_text = decode_base64_to_string(token.substr(first + 1, second - first - 1), base64_url);
    const auto signature = decode_base64_to_string(token.substr(second + 1), base64_url);
    if (!header_text || !payload_text || !signature) return TokenProblem::malformed;

    // Parsing with exceptions turned off gives a discarded value for bad text, which then fails
    // is_object instead of throwing.
    const auto header = nlohmann::json::parse(*header_text, nullptr, false);
    // Compared as JSON: an "alg" of another type is a wrong one, not a thrown error.
    if (!header.is_object() || !header.contains("alg") || header["alg"] != "HS256") return TokenProblem::bad_signature;
    // The MAC covers the first two segments exactly as they were presented, not a re-encoding of
    // the decoded parts.
    const std::string expected = hmac_sha256(key, token.substr(0, second));
    if (!equal_in_constant_time(expected, *signature)) return TokenProblem::bad_signature;

    const auto payload = nlohmann::json::parse(*payload_text, nullptr, false);
    if (!payload.is_object()) return TokenProblem::malformed;
    // A missing claim, or one of the wrong type, reads as "" or 0, so the checks below refuse it
    // instead of throwing.
    const auto text = [&](const char* name) -> std::string {
        const auto it = payload.find(name);
        return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto number = [&](const char* name) -> std::int64_t {
        const auto it = payload.find(name);
        return it != payload.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
    };
    IdClaims claims{text("user_id"), text("email"), text("name"),    number("auth_time"),
                    number("iat"),   number("exp"), number("iat_us")};
    if (claims.uid.empty() || text("sub") != claims.uid || text("aud") != project_id ||
        text("iss") != issuer(project_id))
        return TokenProblem::malformed;
    // A token whose exp equals now already counts as expired.
    if (claims.exp <= now) return TokenProblem::expired;
    return claims;
}

}  // namespace zelt::local_cloud

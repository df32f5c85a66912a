#pragma once
// Checks ID tokens and remembers the claims of those that passed, by their
// exact text, so a token presented again is not decoded, parsed and hashed
// once more. The check is a function of the token, the project and the key
// alone, none of which changes while the service runs; only expiry depends on
// the time, and it is compared at every use.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "local_cloud/accounts/id_token.hpp"

namespace zelt::local_cloud {

class IdTokenVerifier {
public:
    IdTokenVerifier(std::string project_id, std::string key, std::size_t capacity = 1024);

    // The same answer as verify_id_token for these arguments.
    std::variant<IdClaims, TokenProblem> verify(std::string_view token, std::int64_t now_s);

private:
    std::string m_project_id;
    std::string m_key;
    std::size_t m_capacity;
    // Looked up by the presented text itself, so a remembered token costs no copy.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::mutex m_mutex;
    // Only tokens signed with the key get here, that is tokens this service issued.
    std::unordered_map<std::string, IdClaims, TextHash, std::equal_to<>> m_passed;
};

}  // namespace zelt::local_cloud

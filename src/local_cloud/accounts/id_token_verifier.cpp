/*
 * Claims of tokens that pass the full check are kept in a map, so a token presented again costs
 * one lookup under the mutex and one expiry comparison.
 */
#include "local_cloud/accounts/id_token_verifier.hpp"

#include <iterator>

namespace zelt::local_cloud {

IdTokenVerifier::IdTokenVerifier(std::string project_id, std::string key, std::size_t capacity)
    : m_project_id(std::move(project_id)), m_key(std::move(key)), m_capacity(capacity) {}

std::variant<IdClaims, TokenProblem> IdTokenVerifier::verify(std::string_view token, std::int64_t now_s) {
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_passed.find(token); it != m_passed.end()) {
            if (it->second.exp <= now_s) return TokenProblem::expired;
            return it->second;
        }
    }
    // The full check runs outside the lock, so threads verifying different tokens do not wait on
    // each other's hashing. Only accepted tokens are stored.
    auto checked = verify_id_token(token, m_project_id, m_key, now_s);
    if (const auto* claims = std::get_if<IdClaims>(&checked)) {
        std::lock_guard lock(m_mutex);
        // Eviction happens only when inserting into a full map, and expired entries go first. For
        // example, with capacity 1024 and all 1024 entries still live, the map is emptied
        // completely.
        if (m_passed.size() >= m_capacity) {
            for (auto it = m_passed.begin(); it != m_passed.end();)
                it = it->second.exp <= now_s ? m_passed.erase(it) : std::next(it);
            // Still full of live tokens: start over rather than track ages.
            if (m_passed.size() >= m_capacity) m_passed.clear();
        }
        m_passed.emplace(std::string(token), *claims);
    }
    return checked;
}

}  // namespace zelt::local_cloud

/*
 * Hashes and checks passwords with Argon2id in its self-describing encoded text, and limits how
 * many such runs happen at once. hash_password draws a fresh 16-byte salt for each call and
 * returns the encoded string, which verify_password later reads back for salt and costs.
 * PasswordHasher wraps both calls in a Turn. Its constructor waits on the shared mutex and
 * condition variable until the caller's ticket is served and a slot is free, and its destructor
 * gives the slot back.
 */
#include "local_cloud/accounts/password_hash.hpp"

#include <argon2.h>

#include <algorithm>

#include "local_cloud/secrets.hpp"

namespace zelt::local_cloud {

Result<std::string> hash_password(std::string_view password, const PasswordCost& cost) {
    constexpr std::size_t salt_len = 16;
    constexpr std::size_t hash_len = 32;
    const std::string salt = random_bytes(salt_len);
    const std::size_t encoded_len =
        argon2_encodedlen(cost.time_cost, cost.memory_kib, cost.lanes, salt_len, hash_len, Argon2_id);
    std::string encoded(encoded_len, '\0');
    const int rc = argon2id_hash_encoded(cost.time_cost, cost.memory_kib, cost.lanes, password.data(), password.size(),
                                         salt.data(), salt.size(), hash_len, encoded.data(), encoded.size());
    if (rc != ARGON2_OK) return fail(std::string("password hashing failed: ") + argon2_error_message(rc));
    // Argon2 writes a NUL-terminated string into a buffer sized for the longest encoding, so the
    // text is cut at that NUL and keeps no trailing zeros.
    encoded.resize(encoded.find('\0'));
    return encoded;
}

bool verify_password(std::string_view password, const std::string& encoded) {
    return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

// A place among the running hashes, taken in ticket order and given back on exit.
class PasswordHasher::Turn {
public:
    explicit Turn(PasswordHasher& owner) : m_owner(owner) {
        std::unique_lock lock(m_owner.m_mutex);
        const std::uint64_t ticket = m_owner.m_next_ticket++;
        // Waits until this is the oldest waiting ticket and fewer than m_max are running, so a
        // later caller never passes an earlier one even when a slot is free.
        m_owner.m_changed.wait(lock, [&] { return ticket == m_owner.m_serving && m_owner.m_running < m_owner.m_max; });
        ++m_owner.m_serving;
        ++m_owner.m_running;
        m_owner.m_peak = std::max(m_owner.m_peak, m_owner.m_running);
        m_owner.m_changed.notify_all();  // the next ticket may fit as well
    }
    ~Turn() {
        {
            std::lock_guard lock(m_owner.m_mutex);
            --m_owner.m_running;
        }
        m_owner.m_changed.notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    PasswordHasher& m_owner;
};

PasswordHasher::PasswordHasher(PasswordCost cost, unsigned max_concurrent)
    : m_cost(cost), m_max(std::max(max_concurrent, 1u)) {}

Result<std::string> PasswordHasher::hash(std::string_view password) {
    Turn turn(*this);
    return hash_password(password, m_cost);
}

unsigned PasswordHasher::peak() const {
    std::lock_guard lock(m_mutex);
    return m_peak;
}

bool PasswordHasher::verify(std::string_view password, const std::string& encoded) {
    Turn turn(*this);
    return verify_password(password, encoded);
}

}  // namespace zelt::local_cloud

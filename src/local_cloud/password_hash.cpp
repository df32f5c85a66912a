/*
 * Hashes passwords with Argon2id under a fresh 16-byte random salt into the encoded string. That
 * string carries the parameters and salt, so verify_password needs only it and the password.
 */
#include "local_cloud/password_hash.hpp"

#include <argon2.h>

#include "local_cloud/secrets.hpp"

namespace zelt::local_cloud {

Result<std::string> hash_password(std::string_view password, const PasswordCost& cost) {
    constexpr std::size_t salt_len = 16;
    constexpr std::size_t hash_len = 32;
    const std::string salt = random_bytes(salt_len);
    // Gives the room needed for the encoded text with its terminating NUL.
    const std::size_t encoded_len = argon2_encodedlen(cost.time_cost, cost.memory_kib, cost.lanes, salt_len, hash_len,
                                                      Argon2_id);
    std::string encoded(encoded_len, '\0');
    const int rc = argon2id_hash_encoded(cost.time_cost, cost.memory_kib, cost.lanes, password.data(), password.size(),
                                         salt.data(), salt.size(), hash_len, encoded.data(), encoded.size());
    if (rc != ARGON2_OK) return fail(std::string("password hashing failed: ") + argon2_error_message(rc));
    // Cuts at the NUL, because the encoded text can be shorter than the room computed.
    encoded.resize(encoded.find('\0'));
    return encoded;
}

bool verify_password(std::string_view password, const std::string& encoded) {
    return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

}  // namespace zelt::local_cloud

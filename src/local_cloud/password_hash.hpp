#pragma once
// Argon2id password hashes in the standard encoded form ($argon2id$v=19$...).
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace zelt::local_cloud {

struct PasswordCost {
    unsigned time_cost = 2;
    unsigned memory_kib = 19 * 1024;
    unsigned lanes = 1;
};

Result<std::string> hash_password(std::string_view password, const PasswordCost& cost = {});
bool verify_password(std::string_view password, const std::string& encoded);

}  // namespace zelt::local_cloud

#pragma once
// Argon2id password hashes in the standard encoded form ($argon2id$v=19$...).
#include <condition_variable>
#include <cstdint>
#include <mutex>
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

// Runs at most `max_concurrent` hashes at once (each takes the cost's memory);
// further callers wait their turn, first come first served.
class PasswordHasher {
public:
    PasswordHasher(PasswordCost cost, unsigned max_concurrent);

    Result<std::string> hash(std::string_view password);
    bool verify(std::string_view password, const std::string& encoded);
    // The most hashes that have run at once so far.
    unsigned peak() const;

private:
    class Turn;

    PasswordCost m_cost;
    unsigned m_max;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_running = 0;
    unsigned m_peak = 0;
    std::uint64_t m_next_ticket = 0;
    std::uint64_t m_serving = 0;
};

}  // namespace zelt::local_cloud

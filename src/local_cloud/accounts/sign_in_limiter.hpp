#pragma once
// Spaces out password tries per account. Every try is counted when it starts,
// before the slow hash, so parallel guesses cannot slip past the count. After
// the free tries each further try must wait a delay that doubles up to a cap:
// guessing slows to one try per cap while the owner is never shut out for long.
// Only accounts that exist are tracked, and an entry is dropped only once its
// quiet window has passed, so no flood of other names can wipe a count.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zelt::local_cloud {

struct SignInLimits {
    int free_tries = 10;
    std::int64_t quiet_window_ms = 15 * 60 * 1000;  // a quiet account starts afresh
    std::int64_t first_delay_ms = 1000;
    std::int64_t max_delay_ms = 60 * 1000;
    // Milliseconds the delays are measured on; empty: the system clock.
    std::function<std::int64_t()> clock_ms;
};

class SignInLimiter {
public:
    explicit SignInLimiter(SignInLimits limits);

    // 0 when a try may start now (and counts it), else the milliseconds to wait.
    std::int64_t begin_try(const std::string& account);
    // A right password, or a new one set by a reset: the account starts afresh.
    void clear(const std::string& account);

    std::size_t tracked() const;

private:
    struct Entry {
        int tries = 0;
        std::int64_t last_try_ms = 0;
        std::int64_t next_try_ms = 0;
    };
    bool expired(const Entry& e, std::int64_t now_ms) const;
    void sweep(std::int64_t now_ms);

    SignInLimits m_limits;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    std::size_t m_sweep_at = 1024;
};

}  // namespace zelt::local_cloud

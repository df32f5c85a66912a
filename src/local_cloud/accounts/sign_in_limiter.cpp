/*
 * Counts sign-in tries per account under one mutex and returns how long a caller must wait before
 * the next try. An entry starts afresh once it has been quiet for the quiet window and has no
 * delay pending, and the map is swept of such entries whenever it reaches a threshold.
 */
#include "local_cloud/accounts/sign_in_limiter.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace zelt::local_cloud {

SignInLimiter::SignInLimiter(SignInLimits limits) : m_limits(std::move(limits)) {
    if (!m_limits.clock_ms)
        m_limits.clock_ms = [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        };
}

bool SignInLimiter::expired(const Entry& e, std::int64_t now_ms) const {
    return now_ms - e.last_try_ms >= m_limits.quiet_window_ms && now_ms >= e.next_try_ms;
}

void SignInLimiter::sweep(std::int64_t now_ms) {
    std::erase_if(m_entries, [&](const auto& item) { return expired(item.second, now_ms); });
    // Sweep again only once the live set has doubled, so the cost stays linear.
    m_sweep_at = std::max<std::size_t>(1024, m_entries.size() * 2);
}

std::int64_t SignInLimiter::begin_try(const std::string& account) {
    const std::int64_t now_ms = m_limits.clock_ms();
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= m_sweep_at) sweep(now_ms);
    Entry& e = m_entries[account];
    if (expired(e, now_ms)) e = Entry{};
    if (now_ms < e.next_try_ms) return e.next_try_ms - now_ms;

    ++e.tries;
    e.last_try_ms = now_ms;
    if (e.tries >= m_limits.free_tries) {
        // With the defaults, try 10 waits 1 s, try 11 waits 2 s and try 12 waits 4 s; try 16 would
        // wait 64 s and is capped to 60 s. The limit of 30 doublings keeps the shift in range.
        const int doublings = std::min(e.tries - m_limits.free_tries, 30);
        const std::int64_t delay = std::min(m_limits.max_delay_ms, m_limits.first_delay_ms << doublings);
        e.next_try_ms = now_ms + delay;
    }
    return 0;
}

void SignInLimiter::clear(const std::string& account) {
    std::lock_guard lock(m_mutex);
    m_entries.erase(account);
}

std::size_t SignInLimiter::tracked() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

}  // namespace zelt::local_cloud

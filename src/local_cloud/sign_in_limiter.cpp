/*
 * Tracks sign-in failures per key in a map of timestamp queues, all guarded by one mutex. blocked
 * and record_failure first drop timestamps older than the window, record_success forgets the key,
 * and the map holds at most 10000 keys.
 */
#include "local_cloud/sign_in_limiter.hpp"

namespace zelt::local_cloud {

namespace {
constexpr std::size_t k_max_tracked = 10000;
}

// Timestamps stay oldest first, so pruning stops at the first recent one; with a 60000 ms window
// at now 100000, entries at or below 40000 are dropped.
void SignInLimiter::prune(std::deque<std::int64_t>& times, std::int64_t now_ms) const {
    while (!times.empty() && times.front() <= now_ms - m_window) times.pop_front();
}

bool SignInLimiter::blocked(const std::string& key, std::int64_t now_ms) {
    std::lock_guard lock(m_mutex);
    const auto it = m_failures.find(key);
    if (it == m_failures.end()) return false;
    prune(it->second, now_ms);
    // Unknown keys are never blocked; with a limit of 5, the fifth recent failure blocks the next
    // attempt.
    return static_cast<int>(it->second.size()) >= m_max;
}

void SignInLimiter::record_failure(const std::string& key, std::int64_t now_ms) {
    std::lock_guard lock(m_mutex);
    if (m_failures.size() >= k_max_tracked) {
        // Bound the memory a flood of made-up addresses can take.
        for (auto it = m_failures.begin(); it != m_failures.end();) {
            prune(it->second, now_ms);
            it = it->second.empty() ? m_failures.erase(it) : std::next(it);
        }
        // When no key has only expired failures, the key that sorts first is evicted to make room.
        if (m_failures.size() >= k_max_tracked) m_failures.erase(m_failures.begin());
    }
    auto& times = m_failures[key];
    prune(times, now_ms);
    times.push_back(now_ms);
}

void SignInLimiter::record_success(const std::string& key) {
    std::lock_guard lock(m_mutex);
    m_failures.erase(key);
}

}  // namespace zelt::local_cloud

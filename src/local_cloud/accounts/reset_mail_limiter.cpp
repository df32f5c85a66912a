/*
 * Keeps the send times of recent reset mails for each account, drops those that have left the
 * window before counting, and refuses once m_max remain; when the map reaches m_sweep_at, one pass
 * removes emptied accounts and the threshold becomes twice the live set.
 */
#include "local_cloud/accounts/reset_mail_limiter.hpp"

#include <algorithm>

namespace zelt::local_cloud {

void ResetMailLimiter::prune(std::deque<std::int64_t>& sent, std::int64_t now_ms) const {
    while (!sent.empty() && sent.front() <= now_ms - m_window) sent.pop_front();
}

bool ResetMailLimiter::allow(const std::string& account, std::int64_t now_ms) {
    std::lock_guard lock(m_mutex);
    if (m_sent.size() >= m_sweep_at) {
        for (auto it = m_sent.begin(); it != m_sent.end();) {
            prune(it->second, now_ms);
            it = it->second.empty() ? m_sent.erase(it) : std::next(it);
        }
        m_sweep_at = std::max<std::size_t>(1024, m_sent.size() * 2);
    }
    auto& sent = m_sent[account];
    prune(sent, now_ms);
    if (static_cast<int>(sent.size()) >= m_max) return false;
    sent.push_back(now_ms);
    return true;
}

}  // namespace zelt::local_cloud

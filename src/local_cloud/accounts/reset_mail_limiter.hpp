#pragma once
// At most so many reset mails per account within a sliding window, so that
// nobody can fill the outbox (or a mailbox) by asking again and again. Only
// accounts that exist are tracked; entries go once their window is empty.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zelt::local_cloud {

class ResetMailLimiter {
public:
    ResetMailLimiter(int max_mails, std::int64_t window_ms) : m_max(max_mails), m_window(window_ms) {}

    // True, and counted, when one more mail may go to the account now.
    bool allow(const std::string& account, std::int64_t now_ms);

private:
    void prune(std::deque<std::int64_t>& sent, std::int64_t now_ms) const;

    int m_max;
    std::int64_t m_window;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<std::int64_t>> m_sent;
    std::size_t m_sweep_at = 1024;
};

}  // namespace zelt::local_cloud

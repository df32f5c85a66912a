#pragma once
// Counts failed sign-ins per e-mail address within a sliding window; once the
// limit is reached, further attempts are refused until old failures age out.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace zelt::local_cloud {

class SignInLimiter {
public:
    SignInLimiter(int max_failures, std::int64_t window_ms) : m_max(max_failures), m_window(window_ms) {}
    bool blocked(const std::string& key, std::int64_t now_ms);
    void record_failure(const std::string& key, std::int64_t now_ms);
    void record_success(const std::string& key);

private:
    void prune(std::deque<std::int64_t>& times, std::int64_t now_ms) const;

    int m_max;
    std::int64_t m_window;
    std::mutex m_mutex;
    std::map<std::string, std::deque<std::int64_t>> m_failures;
};

}  // namespace zelt::local_cloud

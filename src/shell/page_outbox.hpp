#pragma once
// Events and channel messages on their way to the page. Any thread may post;
// the UI thread drains the queue into one dispatch script, so order holds and a
// burst costs one evaluation.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace zelt::shell {

class PageOutbox {
public:
    // Answers whether the caller must schedule a drain (the queue was empty).
    bool post_event(const std::string& event, const nlohmann::json& payload);
    bool post_channel(std::uint32_t channel, const nlohmann::json& message);

    // The script delivering everything queued so far, or "" when nothing is.
    std::string drain();

    // Which events the page listens to; events nobody listens to are dropped.
    void add_listener(const std::string& event);
    void remove_listener(const std::string& event);
    void forget_listeners();  // the page was reloaded
    bool has_listener(const std::string& event) const;

private:
    bool push(nlohmann::json item);

    mutable std::mutex m_mutex;
    nlohmann::json m_queue = nlohmann::json::array();
    std::map<std::string, int, std::less<>> m_listeners;
};

}  // namespace zelt::shell

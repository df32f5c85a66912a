/*
 * A mutex-guarded queue of messages for the page, plus a count of page listeners per event. Each
 * push reports whether the queue was empty, so only the first post after a drain asks for another.
 * drain swaps the whole queue out under the lock and builds the script after releasing it.
 */
#include "shell/page_outbox.hpp"

#include "shell/page_scripts.hpp"

namespace zelt::shell {

bool PageOutbox::push(nlohmann::json item) {
    std::lock_guard lock(m_mutex);
    bool was_empty = m_queue.empty();
    m_queue.push_back(std::move(item));
    return was_empty;
}

bool PageOutbox::post_event(const std::string& event, const nlohmann::json& payload) {
    if (!has_listener(event)) return false;
    return push(nlohmann::json::array({"event", event, payload}));
}

bool PageOutbox::post_channel(std::uint32_t channel, const nlohmann::json& message) {
    return push(nlohmann::json::array({"channel", channel, message}));
}

std::string PageOutbox::drain() {
    nlohmann::json batch = nlohmann::json::array();
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) return "";
        // The swap leaves the member as an empty array, so the next push again reports an empty
        // queue.
        batch.swap(m_queue);
    }
    return "window.__ZELT__ && window.__ZELT__.__deliver(" + script_json(batch) + ");";
}

void PageOutbox::add_listener(const std::string& event) {
    std::lock_guard lock(m_mutex);
    ++m_listeners[event];
}

void PageOutbox::remove_listener(const std::string& event) {
    std::lock_guard lock(m_mutex);
    auto it = m_listeners.find(event);
    // Each listen is paired with an unlisten, and the name is erased at zero; a name that was
    // never added is ignored.
    if (it != m_listeners.end() && --it->second <= 0) m_listeners.erase(it);
}

void PageOutbox::forget_listeners() {
    std::lock_guard lock(m_mutex);
    m_listeners.clear();
}

bool PageOutbox::has_listener(const std::string& event) const {
    std::lock_guard lock(m_mutex);
    return m_listeners.find(event) != m_listeners.end();
}

}  // namespace zelt::shell

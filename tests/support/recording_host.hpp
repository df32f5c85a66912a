/*
 * Stands in for the application host in tests. `emit` and `send_to_channel` append to event and
 * message logs. `save_file_dialog` records each request and returns whatever `answer_dialog_with`
 * last set, which is `nullopt` until then. One mutex guards all four fields, so calls from reader
 * or worker threads may overlap. The accessors return copies taken under the lock, so a test can
 * inspect them while writers go on.
 */
#pragma once
// An ApplicationHost for tests: records events and channel messages, answers
// the save dialog with a scripted reply.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/application_handle.hpp"

namespace zelt::testing {

class RecordingHost final : public ApplicationHost {
public:
    struct Event {
        std::string name;
        nlohmann::json payload;
    };
    struct Message {
        std::uint32_t channel;
        nlohmann::json message;
    };

    void emit(const std::string& event, const nlohmann::json& payload) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back({event, payload});
    }
    void send_to_channel(std::uint32_t id, const nlohmann::json& message) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back({id, message});
    }
    Result<std::optional<std::string>> save_file_dialog(const SaveDialogRequest& request) override {
        std::lock_guard lock(m_mutex);
        m_dialogs.push_back(request);
        return m_dialog_answer;
    }

    void answer_dialog_with(std::optional<std::string> path) {
        std::lock_guard lock(m_mutex);
        m_dialog_answer = std::move(path);
    }
    std::vector<Event> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<Message> messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<SaveDialogRequest> dialogs() const {
        std::lock_guard lock(m_mutex);
        return m_dialogs;
    }

private:
    // `mutable` so the const accessors can still lock it.
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    std::vector<Message> m_messages;
    std::vector<SaveDialogRequest> m_dialogs;
    std::optional<std::string> m_dialog_answer;
};

}  // namespace zelt::testing

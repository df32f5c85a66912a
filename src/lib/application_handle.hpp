#pragma once
// The running application as back-end code sees it: emit events, feed channels,
// ask the user for a save path. The shell implements ApplicationHost; tests and
// zelt-invoke provide headless hosts. Handles are cheap to clone and usable from
// any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace zelt {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without dots, e.g. "svg"
};

struct SaveDialogRequest {
    std::string title;
    std::string default_name;  // proposed file name
    std::vector<FileFilter> filters;
};

class ApplicationHost {
public:
    virtual ~ApplicationHost() = default;
    // Sent to every listener of the event, on the UI thread, in call order.
    virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
    // Messages of one channel arrive in call order.
    virtual void send_to_channel(std::uint32_t channel_id, const nlohmann::json& message) = 0;
    // Blocks the calling thread (never the UI thread) until the user answers.
    // nullopt when the user cancelled.
    virtual Result<std::optional<std::string>> save_file_dialog(const SaveDialogRequest& request) = 0;
};

class ApplicationHandle {
public:
    explicit ApplicationHandle(std::shared_ptr<ApplicationHost> host) : m_host(std::move(host)) {}

    void emit(const std::string& event, const nlohmann::json& payload) const { m_host->emit(event, payload); }
    void send_to_channel(std::uint32_t id, const nlohmann::json& message) const {
        m_host->send_to_channel(id, message);
    }
    Result<std::optional<std::string>> save_file_dialog(const SaveDialogRequest& request) const {
        return m_host->save_file_dialog(request);
    }

private:
    std::shared_ptr<ApplicationHost> m_host;
};

// A stream the page created and passed as an argument; messages arrive in order.
class Channel {
public:
    Channel(std::uint32_t id, ApplicationHandle app) : m_id(id), m_app(std::move(app)) {}
    std::uint32_t id() const noexcept { return m_id; }
    void send(const nlohmann::json& message) const { m_app.send_to_channel(m_id, message); }

private:
    std::uint32_t m_id;
    ApplicationHandle m_app;
};

}  // namespace zelt

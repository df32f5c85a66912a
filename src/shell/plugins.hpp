#pragma once
// The shell's own operations ("plugin:<module>|<operation>"): every request is
// checked against the window's capability, then served through the platform.
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "lib/commands.hpp"
#include "shell/context.hpp"
#include "shell/page_outbox.hpp"
#include "shell/platform.hpp"

namespace zelt::shell {

std::string not_supported_text(std::string_view name);

// An operation the capability grants but this platform cannot honour.
struct Unsupported {};
using PluginResult = std::variant<CommandResult, Unsupported>;

class PluginRouter {
public:
    // wake: schedules a drain of the outbox on the UI thread.
    PluginRouter(const Context& context, Platform& platform, PageOutbox& outbox, std::function<void()> wake)
        : m_context(context), m_platform(platform), m_outbox(outbox), m_wake(std::move(wake)) {}

    // On the UI thread; respond is called exactly once, now or when the user answers.
    void handle(std::string_view name, const Arguments& args, const Responder& respond);

private:
    PluginResult app(std::string_view op);
    PluginResult event(std::string_view op, const ArgumentReader& args);
    PluginResult window(std::string_view op, const ArgumentReader& args);
    PluginResult webview(std::string_view op);
    PluginResult path(std::string_view op, const ArgumentReader& args);
    PluginResult opener(std::string_view op, const ArgumentReader& args);
    void dialog(std::string_view op, const ArgumentReader& args, const Responder& respond);

    const Context& m_context;
    Platform& m_platform;
    PageOutbox& m_outbox;
    std::function<void()> m_wake;
};

}  // namespace zelt::shell

#include "shell/bridge_request.hpp"

namespace zelt::shell {

Result<BridgeRequest> parse_bridge_request(std::string_view message_json) {
    auto message = nlohmann::json::parse(message_json, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return fail("malformed bridge request");
    BridgeRequest r;
    if (auto it = message.find("token"); it != message.end() && it->is_string()) r.token = it->get<std::string>();
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return fail("malformed bridge request: no command name");
    r.name = cmd->get<std::string>();
    if (auto raw = message.find("raw"); raw != message.end() && raw->is_boolean() && raw->get<bool>()) {
        r.args.raw_bytes = true;
        r.args.value = nlohmann::json::object();
    } else if (auto args = message.find("args"); args != message.end() && args->is_string()) {
        auto parsed = parse_arguments(args->get_ref<const std::string&>());
        if (parsed)
            r.args = std::move(*parsed);
        else
            r.args_error = parsed.error();
    }
    if (auto opts = message.find("options"); opts != message.end() && opts->is_string()) {
        r.options = nlohmann::json::parse(opts->get<std::string>(), nullptr, false);
        if (r.options.is_discarded()) r.options = nullptr;
    }
    return r;
}

bool is_plugin_request(std::string_view name) { return name.starts_with("plugin:"); }

}  // namespace zelt::shell

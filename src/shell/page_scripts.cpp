/*
 * Builds the text the shell injects into the page. script_json is the one path from JSON to script
 * text. page_config adds the local account service's endpoint to the interface settings.
 * page_scripts fills the bridge's placeholders and wraps the settings in an origin check.
 */
#include "shell/page_scripts.hpp"

#include "shell/page_script_sources.hpp"

namespace zelt::shell {
namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The next search starts after the inserted text, so a replacement that contains from is not
    // scanned again: "</" becomes "<\/" only once.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

}  // namespace

std::string script_json(const nlohmann::json& value) {
    // Output is compact and keeps non-ASCII characters; invalid UTF-8 becomes U+FFFD instead of
    // throwing.
    auto text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // "</" cannot end a script here, but keep the text inert wherever it lands.
    return replace_all(std::move(text), "</", "<\\/");
}

nlohmann::json page_config(const nlohmann::json& interface_part, const std::optional<LocalCloudEndpoint>& local_cloud) {
    // Any interface part that is not an object starts the settings from an empty object.
    nlohmann::json config = interface_part.is_object() ? interface_part : nlohmann::json::object();
    auto& hosted = config["hosted"];
    if (!hosted.is_object()) hosted = nlohmann::json::object();
    if (hosted.value("mode", "") == "local" && local_cloud) {
        std::string address = "http://127.0.0.1:" + std::to_string(local_cloud->port);
        hosted["emulatorHost"] = address;
        hosted["restHost"] = address;
        auto& web = hosted["web"];
        if (!web.is_object()) web = nlohmann::json::object();
        web["apiKey"] = local_cloud->api_key;
        // With an empty outbox, any outbox value already in the settings is left as it was.
        if (!local_cloud->outbox.empty()) hosted["outbox"] = local_cloud->outbox;
    }
    return config;
}

std::vector<std::string> page_scripts(std::string_view origin, std::string_view token, const nlohmann::json& config) {
    // Both values are inserted as raw text, not JSON-escaped; the origin is replaced first, then
    // the token.
    std::string bridge =
        replace_all(replace_all(scripts::bridge_js, "__ZELT_ORIGIN__", origin), "__ZELT_TOKEN__", token);
    // The settings are set and frozen only on a document whose origin equals the application's.
    std::string settings = "if (window.location.origin === " + script_json(std::string(origin)) +
                           ") window.__ZELT_CONFIG__ = Object.freeze(" + script_json(config) + ");";
    return {std::move(bridge), std::move(settings), scripts::alert_js, scripts::links_js, scripts::drag_js};
}

}  // namespace zelt::shell

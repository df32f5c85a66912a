#pragma once
// The scripts the shell injects at document start into the top frame, in order:
// the bridge, the page's settings, then the plug-ins' scripts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelt::shell {

std::vector<std::string> page_scripts(std::string_view origin, std::string_view token,
                                      const nlohmann::json& page_config);

// The embedded account service as the page must reach it.
struct LocalCloudEndpoint {
    std::uint16_t port = 0;
    std::string api_key;  // the installation's; the client library sends it as key=
    std::string outbox;   // the folder its password-reset mail goes to
};

// The interface's part of the settings; in local mode it also names the
// embedded account service as the client library's emulator and REST host,
// carries that service's key as the web configuration's apiKey, and names
// the folder of its reset mail (the page shows it: no mail leaves the machine).
nlohmann::json page_config(const nlohmann::json& interface_part, const std::optional<LocalCloudEndpoint>& local_cloud);

// A JSON text safe to place inside a script.
std::string script_json(const nlohmann::json& value);

}  // namespace zelt::shell

#pragma once
// One request as the page's bridge posts it: {token, cmd, raw, args (JSON text),
// options (JSON text or null)}.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/arguments.hpp"
#include "lib/result.hpp"

namespace zelt::shell {

struct BridgeRequest {
    std::string token;
    std::string name;
    Arguments args;
    nlohmann::json options;
};

Result<BridgeRequest> parse_bridge_request(std::string_view message_json);

bool is_plugin_request(std::string_view name);

// The text a refused sender receives.
inline constexpr std::string_view refused_origin_text = "request refused: not sent by the application's page";

}  // namespace zelt::shell

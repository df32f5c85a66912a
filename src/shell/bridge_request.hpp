#pragma once
// One request as the page's bridge posts it: {token, cmd, raw, args (JSON text),
// options (JSON text or null)}.
#include <optional>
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
    // Why the arguments could not be read; answered once the sender is known
    // to be the application's page.
    std::optional<std::string> args_error;
    nlohmann::json options;
};

Result<BridgeRequest> parse_bridge_request(std::string_view message_json);

bool is_plugin_request(std::string_view name);

// The text a refused sender receives.
inline constexpr std::string_view refused_origin_text = "request refused: not sent by the application's page";

}  // namespace zelt::shell

/*
 * Builds the Content-Security-Policy text from the page's settings. page_connect_sources collects
 * every address the settings name, possibly empty, and content_security_policy reduces each
 * through connect_source_of and lists the usable, distinct origins after 'self' in connect-src.
 * Empty or unusable entries are dropped at the reduction step, not at collection.
 */
#include "shell/content_policy.hpp"

#include <algorithm>
#include <cctype>

#include "shell/navigation.hpp"

namespace zelt::shell {
namespace {

bool is_host_char(unsigned char c) {
    // ':' allows a port and the brackets an IPv6 literal; any other character, such as a blank,
    // ';', ',' or a quote, makes the origin unusable.
    return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']' || c == '_';
}

// Gives "" when the path is absent or not text, so callers can push the result unconditionally.
std::string text_at(const nlohmann::json& config, const char* pointer) {
    nlohmann::json::json_pointer p(pointer);
    if (!config.contains(p) || !config.at(p).is_string()) return "";
    return config.at(p).get<std::string>();
}

}  // namespace

std::string connect_source_of(std::string_view address) {
    auto scheme = scheme_of(address);
    if (scheme != "http" && scheme != "https" && scheme != "ws" && scheme != "wss") return "";
    auto origin = origin_of(address);  // "" unless "scheme://" and a non-empty authority follow
    if (origin.empty()) return "";
    // Userinfo is dropped by origin_of, but an address carrying it is no
    // address of a configured service.
    auto after_slashes = address.substr(scheme.size() + 3);
    if (after_slashes.substr(0, after_slashes.find_first_of("/?#")).find('@') != std::string_view::npos) return "";
    std::string_view host_port = std::string_view(origin).substr(scheme.size() + 3);
    if (!std::all_of(host_port.begin(), host_port.end(), [](unsigned char c) { return is_host_char(c); })) return "";
    return origin;
}

std::vector<std::string> page_connect_sources(const nlohmann::json& page_config,
                                              const std::vector<std::string>& remote_hosted_origins) {
    std::vector<std::string> sources;
    sources.push_back(text_at(page_config, "/aiGateway/url"));
    // In remote mode restHost is a bare host and is given https; in local mode the hosts must
    // carry an http(s) or ws(s) scheme themselves or they are dropped later.
    if (text_at(page_config, "/hosted/mode") == "remote") {
        sources.insert(sources.end(), remote_hosted_origins.begin(), remote_hosted_origins.end());
        if (auto rest = text_at(page_config, "/hosted/restHost"); !rest.empty()) sources.push_back("https://" + rest);
    } else {
        sources.push_back(text_at(page_config, "/hosted/emulatorHost"));
        sources.push_back(text_at(page_config, "/hosted/restHost"));
    }
    return sources;
}

std::string content_security_policy(const std::vector<std::string>& connect_sources) {
    std::vector<std::string> origins;
    for (const auto& address : connect_sources) {
        auto origin = connect_source_of(address);
        // Duplicates are kept once, in first-seen order.
        if (!origin.empty() && std::find(origins.begin(), origins.end(), origin) == origins.end())
            origins.push_back(std::move(origin));
    }
    std::string connect = "connect-src 'self'";
    for (const auto& origin : origins) connect += " " + origin;
    // Inline styles stay allowed: the diagram renderer writes its own.
    return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
           "font-src 'self' data:; " +
           connect + "; object-src 'none'; base-uri 'none'";
}

}  // namespace zelt::shell

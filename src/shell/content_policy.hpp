#pragma once
// The Content-Security-Policy sent with every file of the page's origin. The page
// can reach the terminal through the bridge, so an injected script would be code
// execution: scripts come only from the application's own files, and the page
// talks only to the services its settings name.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelt::shell {

// "scheme://host[:port]" of an http(s) or ws(s) address, lower-cased; "" for
// anything else, or when the address holds a character that could end a source
// expression in the policy (blank, ';', ',', quote).
std::string connect_source_of(std::string_view address);

// Where the page's settings send its requests: the AI gateway, and the hosted
// service (the local service's current address in local mode; in remote mode
// the REST host and the client library's service origins).
std::vector<std::string> page_connect_sources(const nlohmann::json& page_config,
                                              const std::vector<std::string>& remote_hosted_origins);

// The policy text: connections to 'self' and the given sources (each reduced to
// its origin; unusable ones dropped, duplicates once).
std::string content_security_policy(const std::vector<std::string>& connect_sources);

}  // namespace zelt::shell

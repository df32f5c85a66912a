#pragma once
// Installation settings: built-in defaults, then the settings file, then the
// environment. Every address, key and origin lives here, never in code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/environment.hpp"
#include "lib/result.hpp"

namespace zelt::settings {

struct Scanner {
    std::string base_url;
    std::string api_key;
};

struct BackendAi {
    std::string url;
    std::string referer;
};

struct Maps {
    std::string host;
};

struct LocalCloud {
    std::uint16_t port = 0;  // 0: any free loopback port
    std::string data_dir;    // empty: $XDG_DATA_HOME/zelt
};

// The origins the hosted service's client library reaches for a remote project;
// the page's content policy lets it connect to them.
struct HostedService {
    std::vector<std::string> origins;
};

struct Settings {
    Scanner scanner;
    BackendAi backend_ai;
    Maps maps;
    nlohmann::json interface_part;  // handed to the page as it stands
    LocalCloud local_cloud;
    HostedService hosted_service;
};

// The embedded defaults as JSON.
const nlohmann::json& default_tree();

// Objects merge key by key; any other value replaces.
void merge_into(nlohmann::json& base, const nlohmann::json& overlay);

// Reads a merged tree into typed settings; a value of the wrong kind is an error
// naming its path.
Result<Settings> from_tree(const nlohmann::json& tree);

struct LoadReport {
    Settings settings;
    std::optional<std::string> file_used;
    std::optional<std::string> problem;  // a malformed file: defaults stood for it
};

// What the caller knows better than every other source (the command line).
struct Overrides {
    std::optional<std::string> data_dir;
};

// Defaults, then $ZELT_SETTINGS (else $XDG_CONFIG_HOME/zelt/settings.json, else
// ~/.config/zelt/settings.json), then the environment, then the overrides.
LoadReport load(const Environment& env, const Overrides& overrides = {});

// load(), with a problem written to stderr as one line after the program's name.
Settings load_reporting(const Environment& env, std::string_view program, const Overrides& overrides = {});

// The settings as JSON with every key and secret masked, for debugging output.
nlohmann::json masked_dump(const Settings& s);

// The user's data directory for ZELT ($XDG_DATA_HOME/zelt or ~/.local/share/zelt)
// unless the settings name one.
std::string data_directory(const Settings& s, const Environment& env);

}  // namespace zelt::settings

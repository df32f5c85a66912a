#include "settings/settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <variant>

#include "lib/regular_file.hpp"
#include "settings/default_settings.hpp"  // generated: embedded_default_settings

namespace zelt::settings {
namespace {

struct EnvOverride {
    const char* variable;
    const char* pointer;
    bool numeric;
};

constexpr EnvOverride env_overrides[] = {
    {"ZELT_SCANNER_BASE_URL", "/scanner/baseUrl", false},
    {"ZELT_SCANNER_API_KEY", "/scanner/apiKey", false},
    {"ZELT_BACKEND_AI_URL", "/backendAi/url", false},
    {"ZELT_BACKEND_AI_REFERER", "/backendAi/referer", false},
    {"ZELT_MAPS_HOST", "/maps/host", false},
    {"ZELT_AI_GATEWAY_URL", "/interface/aiGateway/url", false},
    {"ZELT_AI_GATEWAY_KEY", "/interface/aiGateway/key", false},
    {"ZELT_AI_GATEWAY_REFERER", "/interface/aiGateway/referer", false},
    {"ZELT_HOSTED_MODE", "/interface/hosted/mode", false},
    {"ZELT_LOCAL_CLOUD_PORT", "/localCloud/port", true},
    {"ZELT_DATA_DIR", "/localCloud/dataDir", false},
};

Result<std::string> read_text(const nlohmann::json& tree, const char* pointer) {
    nlohmann::json::json_pointer p(pointer);
    if (!tree.contains(p) || !tree.at(p).is_string())
        return fail(std::string("setting ") + pointer + " must be a string");
    return tree.at(p).get<std::string>();
}

std::string masked(const std::string& secret) { return secret.empty() ? "" : "********"; }

// A user name and password written into an address ("https://user:secret@host")
// are a secret too.
std::string without_credentials(std::string text) {
    const auto scheme_end = text.find("://");
    if (scheme_end == std::string::npos) return text;
    const auto start = scheme_end + 3;
    const auto authority_end = std::min(text.find_first_of("/?#", start), text.size());
    const auto at = text.rfind('@', authority_end == 0 ? 0 : authority_end - 1);
    if (at == std::string::npos || at < start) return text;
    return text.replace(start, at - start, "********");
}

void mask_credentials_in(nlohmann::json& node) {
    if (node.is_string())
        node = without_credentials(node.get<std::string>());
    else if (node.is_structured())
        for (auto& child : node) mask_credentials_in(child);
}

struct FileRead {
    std::optional<std::string> text;
    bool not_regular = false;
};

// Only a regular file is read: a FIFO would hold start-up until a writer came,
// and a device such as /dev/zero would never end.
FileRead read_settings_file(const std::string& path) {
    auto opened = open_regular_file(path);
    if (const auto* failure = std::get_if<OpenFailure>(&opened))
        return {std::nullopt, failure->stage == OpenFailure::Stage::type};
    std::string text;
    char buffer[8192];
    const int failed = read_to_end(std::get<RegularFile>(opened).fd.get(), buffer, sizeof buffer,
                                   [&](const char* data, std::size_t n) {
                                       text.append(data, n);
                                       return true;
                                   });
    if (failed != 0) return {};
    return {std::move(text)};
}

}  // namespace

const nlohmann::json& default_tree() {
    static const nlohmann::json tree = nlohmann::json::parse(embedded_default_settings);
    return tree;
}

void merge_into(nlohmann::json& base, const nlohmann::json& overlay) {
    if (!base.is_object() || !overlay.is_object()) {
        base = overlay;
        return;
    }
    for (auto it = overlay.begin(); it != overlay.end(); ++it) {
        auto found = base.find(it.key());
        if (found != base.end() && found->is_object() && it->is_object())
            merge_into(*found, *it);
        else
            base[it.key()] = *it;
    }
}

Result<Settings> from_tree(const nlohmann::json& tree) {
    Settings s;
    struct Field {
        const char* pointer;
        std::string* target;
    } fields[] = {
        {"/scanner/baseUrl", &s.scanner.base_url},
        {"/scanner/apiKey", &s.scanner.api_key},
        {"/backendAi/url", &s.backend_ai.url},
        {"/backendAi/referer", &s.backend_ai.referer},
        {"/maps/host", &s.maps.host},
        {"/localCloud/dataDir", &s.local_cloud.data_dir},
        {"/interface/hosted/mode", nullptr},
        {"/interface/aiGateway/url", nullptr},
        {"/interface/aiGateway/key", nullptr},
        {"/interface/aiGateway/referer", nullptr},
    };
    for (const auto& f : fields) {
        auto v = read_text(tree, f.pointer);
        if (!v) return std::move(v).take_error();
        if (f.target) *f.target = std::move(*v);
    }
    const auto mode = tree.at(nlohmann::json::json_pointer("/interface/hosted/mode")).get<std::string>();
    if (mode != "local" && mode != "remote")
        return fail("setting /interface/hosted/mode must be \"local\" or \"remote\"");

    nlohmann::json::json_pointer port_ptr("/localCloud/port");
    if (!tree.contains(port_ptr) || !tree.at(port_ptr).is_number_integer())
        return fail("setting /localCloud/port must be an integer");
    auto port = tree.at(port_ptr).get<std::int64_t>();
    if (port < 0 || port > 65535) return fail("setting /localCloud/port must be from 0 to 65535");
    s.local_cloud.port = static_cast<std::uint16_t>(port);

    nlohmann::json::json_pointer origins_ptr("/hostedService/origins");
    const char* origins_error = "setting /hostedService/origins must be a list of texts";
    if (!tree.contains(origins_ptr) || !tree.at(origins_ptr).is_array()) return fail(origins_error);
    for (const auto& origin : tree.at(origins_ptr)) {
        if (!origin.is_string()) return fail(origins_error);
        s.hosted_service.origins.push_back(origin.get<std::string>());
    }

    s.interface_part = tree.at("interface");
    if (!s.interface_part.is_object()) return fail("setting /interface must be an object");
    return s;
}

LoadReport load(const Environment& env, const Overrides& overrides) {
    LoadReport report;
    nlohmann::json tree = default_tree();

    std::optional<std::string> path = env.get("ZELT_SETTINGS");
    if (!path) {
        if (auto xdg = env.get("XDG_CONFIG_HOME"); xdg && !xdg->empty())
            path = *xdg + "/zelt/settings.json";
        else if (auto home = env.get("HOME"); home && !home->empty())
            path = *home + "/.config/zelt/settings.json";
    }
    if (path) {
        auto read = read_settings_file(*path);
        if (read.text) {
            auto file = nlohmann::json::parse(*read.text, nullptr, false);
            if (file.is_discarded() || !file.is_object()) {
                report.problem = "settings file " + *path + " is not a JSON object; using the defaults";
            } else {
                nlohmann::json candidate = tree;
                merge_into(candidate, file);
                if (auto checked = from_tree(candidate); checked) {
                    tree = std::move(candidate);
                    report.file_used = *path;
                } else {
                    report.problem = "settings file " + *path + ": " + checked.error() + "; using the defaults";
                }
            }
        } else if (read.not_regular) {
            report.problem = "settings file " + *path + " is not a regular file; using the defaults";
        } else if (env.get("ZELT_SETTINGS")) {
            report.problem = "settings file " + *path + " cannot be read; using the defaults";
        }
    }

    for (const auto& o : env_overrides) {
        auto value = env.get(o.variable);
        if (!value) continue;
        nlohmann::json::json_pointer p(o.pointer);
        if (o.numeric) {
            char* end = nullptr;
            long n = std::strtol(value->c_str(), &end, 10);
            if (value->empty() || *end != '\0') {
                report.problem = std::string(o.variable) + " must be a number; ignored";
                continue;
            }
            tree[p] = n;
        } else {
            tree[p] = *value;
        }
    }

    auto typed = from_tree(tree);
    if (!typed) {
        report.problem = "settings from the environment: " + typed.error() + "; using the defaults";
        typed = from_tree(default_tree());
    }
    report.settings = std::move(*typed);
    if (overrides.data_dir) report.settings.local_cloud.data_dir = *overrides.data_dir;
    return report;
}

Settings load_reporting(const Environment& env, std::string_view program, const Overrides& overrides) {
    auto report = load(env, overrides);
    if (report.problem) std::cerr << program << ": " << *report.problem << "\n";
    return std::move(report.settings);
}

nlohmann::json masked_dump(const Settings& s) {
    nlohmann::json ui = s.interface_part;
    if (ui.contains("aiGateway") && ui["aiGateway"].contains("key") && ui["aiGateway"]["key"].is_string())
        ui["aiGateway"]["key"] = masked(ui["aiGateway"]["key"].get<std::string>());
    if (ui.contains("hosted") && ui["hosted"].contains("web") && ui["hosted"]["web"].contains("apiKey") &&
        ui["hosted"]["web"]["apiKey"].is_string())
        ui["hosted"]["web"]["apiKey"] = masked(ui["hosted"]["web"]["apiKey"].get<std::string>());
    nlohmann::json dump = {
        {"scanner", {{"baseUrl", s.scanner.base_url}, {"apiKey", masked(s.scanner.api_key)}}},
        {"backendAi", {{"url", s.backend_ai.url}, {"referer", s.backend_ai.referer}}},
        {"maps", {{"host", s.maps.host}}},
        {"interface", ui},
        {"localCloud", {{"port", s.local_cloud.port}, {"dataDir", s.local_cloud.data_dir}}},
        {"hostedService", {{"origins", s.hosted_service.origins}}},
    };
    mask_credentials_in(dump);
    return dump;
}

std::string data_directory(const Settings& s, const Environment& env) {
    if (!s.local_cloud.data_dir.empty()) return s.local_cloud.data_dir;
    if (auto xdg = env.get("XDG_DATA_HOME"); xdg && !xdg->empty()) return *xdg + "/zelt";
    if (auto home = env.get("HOME"); home && !home->empty()) return *home + "/.local/share/zelt";
    return "./zelt-data";
}

}  // namespace zelt::settings

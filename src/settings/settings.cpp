#include "settings/settings.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <variant>

#include "lib/os_error.hpp"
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

// Far above any real settings file; a larger one, or a /proc file that reads
// without end, is refused instead of held in memory.
constexpr std::size_t k_max_settings_bytes = std::size_t{1} << 20;
// The loader and the page's copy walk the tree recursively: a deeper file
// would overflow the stack before anything could say why.
constexpr std::size_t k_max_settings_depth = 32;

struct FileRead {
    enum class Outcome { read, missing, not_regular, too_large, unreadable } outcome = Outcome::unreadable;
    std::string text;
    int code = 0;  // errno of an unreadable file
};

FileRead refused(FileRead::Outcome outcome, int code = 0) {
    FileRead read;
    read.outcome = outcome;
    read.code = code;
    return read;
}

// Only a regular file is read: a FIFO would hold start-up until a writer came,
// and a device such as /dev/zero would never end.
FileRead read_settings_file(const std::string& path) {
    using Outcome = FileRead::Outcome;
    auto opened = open_regular_file(path);
    if (const auto* failure = std::get_if<OpenFailure>(&opened)) {
        if (failure->stage == OpenFailure::Stage::type) return refused(Outcome::not_regular);
        // A socket cannot be opened at all.
        if (failure->code == ENXIO) return refused(Outcome::not_regular);
        if (failure->code == ENOENT) return refused(Outcome::missing);
        return refused(Outcome::unreadable, failure->code);
    }
    const auto& file = std::get<RegularFile>(opened);
    if (file.info.st_size < 0 || static_cast<std::uintmax_t>(file.info.st_size) > k_max_settings_bytes)
        return refused(Outcome::too_large);
    FileRead read;
    read.outcome = Outcome::read;
    char buffer[8192];
    const int failed = read_to_end(file.fd.get(), buffer, sizeof buffer, [&](const char* data, std::size_t n) {
        if (n > k_max_settings_bytes - read.text.size()) return false;
        read.text.append(data, n);
        return true;
    });
    if (failed == -1) return refused(Outcome::too_large);
    if (failed != 0) return refused(Outcome::unreadable, failed);
    return read;
}

// Stops at the first value nested deeper than the bound; every other event
// is accepted as it comes, and the tree is built only afterwards.
class DepthCheck : public nlohmann::json_sax<nlohmann::json> {
public:
    bool too_deep = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::size_t m_depth = 0;

    bool enter() {
        too_deep = ++m_depth > k_max_settings_depth;
        return !too_deep;
    }
    bool leave() {
        --m_depth;
        return true;
    }
};

bool nests_too_deep(const std::string& text) {
    DepthCheck check;
    nlohmann::json::sax_parse(text, &check, nlohmann::json::input_format_t::json, false);
    return check.too_deep;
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
        using Outcome = FileRead::Outcome;
        auto read = read_settings_file(*path);
        const std::string named = "settings file " + *path;
        if (read.outcome == Outcome::read) {
            const bool too_deep = nests_too_deep(read.text);
            auto file = too_deep ? nlohmann::json() : nlohmann::json::parse(read.text, nullptr, false);
            if (too_deep) {
                report.problem = named + " nests deeper than " + std::to_string(k_max_settings_depth) +
                                 " levels; using the defaults";
            } else if (file.is_discarded() || !file.is_object()) {
                report.problem = named + " is not a JSON object; using the defaults";
            } else {
                nlohmann::json candidate = tree;
                merge_into(candidate, file);
                if (auto checked = from_tree(candidate); checked) {
                    tree = std::move(candidate);
                    report.file_used = *path;
                } else {
                    report.problem = named + ": " + checked.error() + "; using the defaults";
                }
            }
        } else if (read.outcome == Outcome::not_regular) {
            report.problem = named + " is not a regular file; using the defaults";
        } else if (read.outcome == Outcome::too_large) {
            report.problem = named + " is larger than 1 MiB; using the defaults";
        } else if (read.outcome == Outcome::unreadable) {
            report.problem = named + " cannot be read (" + os_error_text(read.code) + "); using the defaults";
        } else if (env.get("ZELT_SETTINGS")) {
            // Only a file the user named is missed; the default place may be empty.
            report.problem = named + " cannot be read (" + os_error_text(ENOENT) + "); using the defaults";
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

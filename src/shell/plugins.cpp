#include "shell/plugins.hpp"

#include <filesystem>

#include "shell/capability.hpp"

namespace zelt::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string framed(std::string_view op, std::string_view key, const std::string& reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(op) + "`: " + reason;
}

Result<std::string> text_arg(std::string_view op, const json& args, const char* key) {
    if (!args.is_object() || !args.contains(key))
        return fail(framed(op, key, "command " + std::string(op) + " missing required key " + key));
    const auto& v = args[key];
    if (!v.is_string()) return fail(framed(op, key, "invalid type: " + describe_json_kind(v) + ", expected a string"));
    return v.get<std::string>();
}

std::string optional_text(const json& obj, const char* key) {
    if (obj.is_object() && obj.contains(key) && obj[key].is_string()) return obj[key].get<std::string>();
    return "";
}

bool optional_bool(const json& obj, const char* key, bool fallback) {
    if (obj.is_object() && obj.contains(key) && obj[key].is_boolean()) return obj[key].get<bool>();
    return fallback;
}

Result<bool> bool_arg(std::string_view op, const json& args, const char* key) {
    if (!args.is_object() || !args.contains(key))
        return fail(framed(op, key, "command " + std::string(op) + " missing required key " + key));
    if (!args[key].is_boolean())
        return fail(framed(op, key, "invalid type: " + describe_json_kind(args[key]) + ", expected a boolean"));
    return args[key].get<bool>();
}

std::vector<FileFilter> filters_of(const json& options) {
    std::vector<FileFilter> filters;
    if (!options.is_object() || !options.contains("filters") || !options["filters"].is_array()) return filters;
    for (const auto& f : options["filters"]) {
        FileFilter filter{optional_text(f, "name"), {}};
        if (f.is_object() && f.contains("extensions") && f["extensions"].is_array())
            for (const auto& e : f["extensions"])
                if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
        filters.push_back(std::move(filter));
    }
    return filters;
}

json size_json(Size s) { return {{"width", s.width}, {"height", s.height}}; }
json point_json(Point p) { return {{"x", p.x}, {"y", p.y}}; }
json monitor_json(const std::optional<Monitor>& m) {
    if (!m) return nullptr;
    return {{"name", m->name}, {"position", point_json(m->position)}, {"size", size_json(m->size)},
            {"scaleFactor", m->scale_factor}};
}

std::string_view module_of(std::string_view name) {
    name.remove_prefix(std::string_view("plugin:").size());
    return name.substr(0, name.find('|'));
}

std::string_view operation_of(std::string_view name) {
    auto bar = name.find('|');
    return bar == std::string_view::npos ? std::string_view{} : name.substr(bar + 1);
}

}  // namespace

std::string not_supported_text(std::string_view name) {
    return std::string(name) + " is not supported on this platform";
}

void PluginRouter::handle(std::string_view name, const json& args, const Responder& respond) {
    if (!m_context.capability.allows(name)) return respond(fail(not_allowed_by_acl_text(name)));
    auto module = module_of(name);
    auto op = operation_of(name);
    CommandResult result = fail(not_supported_text(name));
    if (module == "dialog") return dialog(op, args, respond);
    if (module == "app") result = app(op, args);
    else if (module == "event") result = event(op, args);
    else if (module == "window") result = window(op, args);
    else if (module == "webview") result = webview(op, args);
    else if (module == "path") result = path(op, args);
    else if (module == "opener") result = opener(op, args);
    // menu, tray, image and resources: nothing on this platform honours them.
    if (!result && result.error() == "unsupported") result = fail(not_supported_text(name));
    respond(std::move(result));
}

CommandResult PluginRouter::app(std::string_view op, const json&) {
    const auto& id = m_context.identity;
    if (op == "version" || op == "shell_version") return json(id.version);
    if (op == "name") return json(id.product_name);
    if (op == "identifier") return json(id.identifier);
    if (op == "bundle_type") return json(nullptr);
    if (op == "register_listener" || op == "remove_listener") return json(nullptr);
    return fail("unsupported");
}

CommandResult PluginRouter::event(std::string_view op, const json& args) {
    auto name = text_arg(op, args, "event");
    if (!name) return std::move(name).take_error();
    if (op == "listen") {
        m_outbox.add_listener(*name);
        return args.contains("handler") ? args["handler"] : json(nullptr);
    }
    if (op == "unlisten") {
        m_outbox.remove_listener(*name);
        return json(nullptr);
    }
    json payload = args.contains("payload") ? args["payload"] : json(nullptr);
    if (op == "emit_to") {
        const json target = args.contains("target") ? args["target"] : json(nullptr);
        std::string label = target.is_string() ? target.get<std::string>() : optional_text(target, "label");
        bool any = target.is_object() && optional_text(target, "kind") == "Any";
        if (!any && label != m_context.window.label) return json(nullptr);
    } else if (op != "emit") {
        return fail("unsupported");
    }
    if (m_outbox.post_event(*name, payload)) m_wake();
    return json(nullptr);
}

CommandResult PluginRouter::window(std::string_view op, const json& args) {
    if (op == "get_all_windows") return json::array({m_context.window.label});
    if (op == "minimize") return m_platform.minimize(), json(nullptr);
    if (op == "toggle_maximize" || op == "internal_toggle_maximize") {
        if (op == "internal_toggle_maximize" && !m_platform.window_state().maximizable) return json(nullptr);
        return m_platform.toggle_maximize(), json(nullptr);
    }
    if (op == "close") return m_platform.close_window(), json(nullptr);
    if (op == "center") return m_platform.center(), json(nullptr);
    if (op == "start_dragging") {
        auto status = m_platform.start_dragging();
        if (!status) return std::move(status).take_error();
        return json(nullptr);
    }
    if (op == "set_title") {
        auto title = text_arg(op, args, "value");
        if (!title) return std::move(title).take_error();
        return m_platform.set_title(*title), json(nullptr);
    }
    if (op == "set_resizable" || op == "set_maximizable") {
        auto value = bool_arg(op, args, "value");
        if (!value) return std::move(value).take_error();
        if (op == "set_resizable") m_platform.set_resizable(*value);
        else m_platform.set_maximizable(*value);
        return json(nullptr);
    }
    if (op == "set_size") {
        const json& v = args.is_object() && args.contains("value") ? args["value"] : args;
        const json& data = v.is_object() && v.contains("data") ? v["data"] : v;  // {type, data: {width, height}}
        if (!data.is_object() || !data.contains("width") || !data.contains("height") || !data["width"].is_number() ||
            !data["height"].is_number())
            return fail(framed(op, "value", "expected a size with numeric width and height"));
        m_platform.set_size({static_cast<int>(data["width"].get<double>()), static_cast<int>(data["height"].get<double>())});
        return json(nullptr);
    }
    if (op == "current_monitor") return monitor_json(m_platform.current_monitor());
    if (op == "primary_monitor") return monitor_json(m_platform.primary_monitor());
    if (op == "available_monitors") {
        json all = json::array();
        for (const auto& m : m_platform.monitors()) all.push_back(monitor_json(m));
        return all;
    }
    if (op == "monitor_from_point") {
        int x = args.is_object() && args.contains("x") && args["x"].is_number() ? args["x"].get<int>() : 0;
        int y = args.is_object() && args.contains("y") && args["y"].is_number() ? args["y"].get<int>() : 0;
        return monitor_json(m_platform.monitor_at({x, y}));
    }
    if (op == "cursor_position") return point_json(m_platform.cursor_position());

    const WindowState s = m_platform.window_state();
    if (op == "scale_factor") return json(s.scale_factor);
    if (op == "inner_position") return point_json(s.inner_position);
    if (op == "outer_position") return point_json(s.outer_position);
    if (op == "inner_size") return size_json(s.inner_size);
    if (op == "outer_size") return size_json(s.outer_size);
    if (op == "is_fullscreen") return json(s.fullscreen);
    if (op == "is_minimized") return json(s.minimized);
    if (op == "is_maximized") return json(s.maximized);
    if (op == "is_focused") return json(s.focused);
    if (op == "is_decorated") return json(s.decorated);
    if (op == "is_resizable") return json(s.resizable);
    if (op == "is_maximizable") return json(s.maximizable);
    if (op == "is_minimizable") return json(s.minimizable);
    if (op == "is_closable") return json(s.closable);
    if (op == "is_visible") return json(s.visible);
    if (op == "is_enabled") return json(true);
    if (op == "is_always_on_top") return json(s.always_on_top);
    if (op == "title") return json(s.title);
    if (op == "theme") return json(s.theme);
    return fail("unsupported");  // create: this shell has one window
}

CommandResult PluginRouter::webview(std::string_view op, const json&) {
    if (op == "get_all_webviews") return json::array({m_context.window.label});
    if (op == "webview_position") return point_json({0, 0});
    if (op == "webview_size") return size_json(m_platform.window_state().inner_size);
    return fail("unsupported");  // developer tools are not built in; one webview only
}

CommandResult PluginRouter::path(std::string_view op, const json& args) {
    if (op == "resolve_directory") {
        auto name = text_arg(op, args, "directory");
        if (!name) return std::move(name).take_error();
        auto dir = m_platform.directory(*name);
        if (!dir) return fail("unknown path: " + *name);
        fs::path p(*dir);
        if (auto sub = optional_text(args, "path"); !sub.empty()) p /= sub;
        return json(p.lexically_normal().string());
    }
    if (op == "join" || op == "resolve") {
        if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array())
            return fail(framed(op, "paths", "command " + std::string(op) + " missing required key paths"));
        fs::path p = op == "resolve" ? fs::current_path() : fs::path();
        for (const auto& part : args["paths"]) {
            if (!part.is_string()) return fail(framed(op, "paths", "invalid type: " + describe_json_kind(part) + ", expected a string"));
            p /= part.get<std::string>();
        }
        auto out = p.lexically_normal().string();
        return json(out.empty() ? std::string(".") : out);
    }
    auto text = text_arg(op, args, "path");
    if (!text) return std::move(text).take_error();
    fs::path p(*text);
    if (op == "normalize") {
        auto out = p.lexically_normal().string();
        return json(out.empty() ? std::string(".") : out);
    }
    if (op == "dirname") return json(p.parent_path().string());
    if (op == "extname") {
        auto ext = p.extension().string();
        if (ext.empty()) return fail("Couldn't get the extension of the file");
        return json(ext.substr(1));
    }
    if (op == "basename") {
        auto base = p.filename().string();
        auto ext = optional_text(args, "ext");
        if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.resize(base.size() - ext.size());
        return json(base);
    }
    if (op == "is_absolute") return json(p.is_absolute());
    return fail("unsupported");
}

CommandResult PluginRouter::opener(std::string_view op, const json& args) {
    if (op == "open_url") {
        auto url = text_arg(op, args, "url");
        if (!url) return std::move(url).take_error();
        if (!m_context.capability.url_in_opener_scope(*url)) return fail("Not allowed to open url " + *url);
        auto status = m_platform.open_uri(*url, optional_text(args, "with"));
        if (!status) return std::move(status).take_error();
        return json(nullptr);
    }
    if (op == "reveal_item_in_dir") {
        std::string target = optional_text(args, "path");
        if (target.empty() && args.is_object() && args.contains("paths") && args["paths"].is_array() &&
            !args["paths"].empty() && args["paths"][0].is_string())
            target = args["paths"][0].get<std::string>();
        if (target.empty()) return fail(framed(op, "path", "command reveal_item_in_dir missing required key path"));
        auto status = m_platform.reveal_in_folder(target);
        if (!status) return std::move(status).take_error();
        return json(nullptr);
    }
    return fail("unsupported");
}

void PluginRouter::dialog(std::string_view op, const json& args, const Responder& respond) {
    const json options = args.is_object() && args.contains("options") && args["options"].is_object() ? args["options"]
                                                                                                     : json::object();
    if (op == "message") {
        auto message = text_arg(op, args, "message");
        if (!message) return respond(std::move(message).take_error());
        MessageRequest request{optional_text(args, "title"), *message, optional_text(args, "kind")};
        if (request.title.empty()) request.title = m_context.identity.product_name;
        return m_platform.show_message(request, [respond] { respond(json(true)); });
    }
    if (op == "open") {
        OpenDialogRequest request{optional_text(options, "title"), optional_text(options, "defaultPath"),
                                  filters_of(options), optional_bool(options, "multiple", false),
                                  optional_bool(options, "directory", false)};
        return m_platform.open_dialog(request, [respond](Result<std::optional<json>> answer) {
            if (!answer) return respond(std::move(answer).take_error());
            respond(answer->value_or(json(nullptr)));
        });
    }
    if (op == "save") {
        SaveDialogRequest request{optional_text(options, "title"), "", filters_of(options)};
        return m_platform.save_dialog(request, optional_text(options, "defaultPath"),
                                      [respond](Result<std::optional<std::string>> answer) {
                                          if (!answer) return respond(std::move(answer).take_error());
                                          respond(*answer ? json(**answer) : json(nullptr));
                                      });
    }
    respond(fail(not_supported_text("plugin:dialog|" + std::string(op))));
}

}  // namespace zelt::shell

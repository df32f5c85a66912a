/*
 * Answers the page's plugin commands, named "plugin:<module>|<operation>", from the platform and
 * the shell's own state. handle checks the capability first, then splits the name and dispatches
 * by module. Every module but dialog returns a PluginResult at once, and Unsupported becomes a
 * "not supported" failure; dialog operations reply later, through the platform's callback. Event
 * operations share the outbox's listener counts with the delivery path and call m_wake when a post
 * finds the queue empty.
 */
#include "shell/plugins.hpp"

#include <filesystem>

#include "shell/capability.hpp"

namespace zelt::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Fields inside an argument's object (the dialog options, a filter): absent or
// of another type reads as absent.
std::string optional_text(const json& obj, const char* key) {
    if (obj.is_object() && obj.contains(key) && obj[key].is_string()) return obj[key].get<std::string>();
    return "";
}

// A value that is not a boolean reads as absent: "multiple": "yes" gives the fallback.
bool optional_bool(const json& obj, const char* key, bool fallback) {
    if (obj.is_object() && obj.contains(key) && obj[key].is_boolean()) return obj[key].get<bool>();
    return fallback;
}

// Every element of filters becomes a filter; one that is not an object gets an empty name and no
// extensions. Extensions that are not strings are skipped, so
// {"name":"Images","extensions":["png",3]} gives Images with only "png".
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
// No monitor yields JSON null.
json monitor_json(const std::optional<Monitor>& m) {
    if (!m) return nullptr;
    return {{"name", m->name},
            {"position", point_json(m->position)},
            {"size", size_json(m->size)},
            {"scaleFactor", m->scale_factor}};
}

// The prefix is removed by its length without a check, so the name must begin with "plugin:".
// "plugin:window|minimize" gives "window"; with no '|', the module is the whole rest of the name.
std::string_view module_of(std::string_view name) {
    name.remove_prefix(std::string_view("plugin:").size());
    return name.substr(0, name.find('|'));
}

std::string_view operation_of(std::string_view name) {
    auto bar = name.find('|');
    // No '|' yields an empty operation, which no module handler below matches.
    return bar == std::string_view::npos ? std::string_view{} : name.substr(bar + 1);
}

}  // namespace

std::string not_supported_text(std::string_view name) {
    return std::string(name) + " is not supported on this platform";
}

void PluginRouter::handle(std::string_view name, const Arguments& args, const Responder& respond) {
    // The capability sees the full name before anything is parsed, so a denied command fails with
    // the ACL text before its module is looked at.
    if (!m_context.capability.allows(name)) return respond(fail(not_allowed_by_acl_text(name)));
    const auto module = module_of(name);
    const auto op = operation_of(name);
    const ArgumentReader reader(op, args);
    // Dialogs answer through respond from the platform's callback, possibly later, so they leave
    // the synchronous path here.
    if (module == "dialog") return dialog(op, reader, respond);
    PluginResult result = Unsupported{};  // menu, tray, image and resources: nothing here honours them
    if (module == "app")
        result = app(op);
    else if (module == "event")
        result = event(op, reader);
    else if (module == "window")
        result = window(op, reader);
    else if (module == "webview")
        result = webview(op);
    else if (module == "path")
        result = path(op, reader);
    else if (module == "opener")
        result = opener(op, reader);
    // The failure names the full command, such as "plugin:menu|new is not supported on this
    // platform".
    if (std::holds_alternative<Unsupported>(result)) return respond(fail(not_supported_text(name)));
    respond(std::get<CommandResult>(std::move(result)));
}

PluginResult PluginRouter::app(std::string_view op) {
    const auto& id = m_context.identity;
    // Both version operations answer the identity's version; the listener operations are accepted
    // and do nothing.
    if (op == "version" || op == "shell_version") return json(id.version);
    if (op == "name") return json(id.product_name);
    if (op == "identifier") return json(id.identifier);
    if (op == "bundle_type") return json(nullptr);
    if (op == "register_listener" || op == "remove_listener") return json(nullptr);
    return Unsupported{};
}

PluginResult PluginRouter::event(std::string_view op, const ArgumentReader& args) {
    // Each of the four operations needs the event argument, and answers the reader's error when it
    // cannot be read.
    if (op != "listen" && op != "unlisten" && op != "emit" && op != "emit_to") return Unsupported{};
    auto name = args.text("event");
    if (!name) return std::move(name).take_error();
    if (op == "listen") {
        m_outbox.add_listener(*name);
        // listen counts one more listener and echoes the page's handler argument back, or null
        // when none was given.
        const json* handler = args.optional_value("handler");
        return handler ? *handler : json(nullptr);
    }
    if (op == "unlisten") {
        m_outbox.remove_listener(*name);
        return json(nullptr);
    }
    const json* given = args.optional_value("payload");
    const json payload = given ? *given : json(nullptr);
    if (op == "emit_to") {
        const json* target_value = args.optional_value("target");
        const json target = target_value ? *target_value : json(nullptr);
        // The target may be a label string or an object carrying a label, like {"label":"main"};
        // an object with kind "Any" matches whatever the label. A target naming another window
        // answers null without posting.
        std::string label = target.is_string() ? target.get<std::string>() : optional_text(target, "label");
        bool any = target.is_object() && optional_text(target, "kind") == "Any";
        if (!any && label != m_context.window.label) return json(nullptr);
    }
    // post_event drops events that no page listener has, and returns true only when the queue was
    // empty, so m_wake runs once per batch.
    if (m_outbox.post_event(*name, payload)) m_wake();
    return json(nullptr);
}

PluginResult PluginRouter::window(std::string_view op, const ArgumentReader& args) {
    auto done = [](auto&& action) -> PluginResult {
        action();
        return json(nullptr);
    };
    // This shell has a single window, listed by its context label.
    if (op == "get_all_windows") return json::array({m_context.window.label});
    if (op == "minimize") return done([&] { m_platform.minimize(); });
    if (op == "toggle_maximize") return done([&] { m_platform.toggle_maximize(); });
    if (op == "internal_toggle_maximize") {
        // Unlike toggle_maximize, this one does nothing while the window is not maximizable.
        if (!m_platform.window_state().maximizable) return json(nullptr);
        return done([&] { m_platform.toggle_maximize(); });
    }
    if (op == "close") return done([&] { m_platform.close_window(); });
    if (op == "center") return done([&] { m_platform.center(); });
    if (op == "start_dragging") {
        auto status = m_platform.start_dragging();
        // A platform failure to start a drag reaches the page as an error.
        if (!status) return std::move(status).take_error();
        return json(nullptr);
    }
    if (op == "set_title") {
        auto title = args.text("value");
        if (!title) return std::move(title).take_error();
        return done([&] { m_platform.set_title(*title); });
    }
    // A value that does not read as a boolean fails before the platform is called.
    if (op == "set_resizable" || op == "set_maximizable") {
        auto value = args.boolean("value");
        if (!value) return std::move(value).take_error();
        if (op == "set_resizable")
            m_platform.set_resizable(*value);
        else
            m_platform.set_maximizable(*value);
        return json(nullptr);
    }
    if (op == "set_size") {
        // {value: {type, data: {width, height}}}, or the size itself
        const json* given = args.optional_value("value");
        const json& v = given ? *given : json::object();
        const json& data = v.is_object() && v.contains("data") ? v["data"] : v;
        if (!data.is_object() || !data.contains("width") || !data.contains("height") || !data["width"].is_number() ||
            !data["height"].is_number())
            return fail("invalid args `value` for command `set_size`: expected a size with numeric width and height");
        // Numbers are truncated toward zero: 800.7 by 600.2 sets 800 by 600.
        m_platform.set_size(
            {static_cast<int>(data["width"].get<double>()), static_cast<int>(data["height"].get<double>())});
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
        auto coordinate = [&](const char* key) {
            const json* v = args.optional_value(key);
            // A missing or non-numeric coordinate reads as 0.
            return v && v->is_number() ? static_cast<int>(v->get<double>()) : 0;
        };
        return monitor_json(m_platform.monitor_at({coordinate("x"), coordinate("y")}));
    }
    if (op == "cursor_position") return point_json(m_platform.cursor_position());

    // All the getters below read one snapshot of the window's state.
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
    // The answer is constant: no operation here can disable the window.
    if (op == "is_enabled") return json(true);
    if (op == "is_always_on_top") return json(s.always_on_top);
    if (op == "title") return json(s.title);
    if (op == "theme") return json(s.theme);
    return Unsupported{};  // create: this shell has one window
}

PluginResult PluginRouter::webview(std::string_view op) {
    if (op == "get_all_webviews") return json::array({m_context.window.label});
    // The webview is reported at 0,0 with the window's inner size.
    if (op == "webview_position") return point_json({0, 0});
    if (op == "webview_size") return size_json(m_platform.window_state().inner_size);
    return Unsupported{};  // developer tools are not built in; one webview only
}

PluginResult PluginRouter::path(std::string_view op, const ArgumentReader& args) {
    // The named directory comes from the platform. A non-empty path is appended and the result
    // normalised, so "a/../b" under home ends in home's "b".
    if (op == "resolve_directory") {
        auto name = args.text("directory");
        if (!name) return std::move(name).take_error();
        auto dir = m_platform.directory(*name);
        if (!dir) return fail("unknown path: " + *name);
        fs::path p(*dir);
        if (auto sub = args.optional_text("path"); sub && !sub->empty()) p /= *sub;
        return json(p.lexically_normal().string());
    }
    if (op == "join" || op == "resolve") {
        auto parts = args.texts("paths");
        if (!parts) return std::move(parts).take_error();
        // resolve starts from the process's current directory and join from nothing. An empty
        // result, such as a join of no paths, answers ".".
        fs::path p = op == "resolve" ? fs::current_path() : fs::path();
        for (const auto& part : *parts) p /= part;
        auto out = p.lexically_normal().string();
        return json(out.empty() ? std::string(".") : out);
    }
    if (op != "normalize" && op != "dirname" && op != "extname" && op != "basename" && op != "is_absolute")
        return Unsupported{};
    auto text = args.text("path");
    if (!text) return std::move(text).take_error();
    fs::path p(*text);
    if (op == "normalize") {
        auto out = p.lexically_normal().string();
        return json(out.empty() ? std::string(".") : out);
    }
    // The parent_path of a bare name like "file" is empty, and the empty string is answered as it
    // is.
    if (op == "dirname") return json(p.parent_path().string());
    if (op == "extname") {
        // "a.tar.gz" gives "gz" once the dot is cut; "README" and ".bashrc" have no extension and
        // fail.
        auto ext = p.extension().string();
        if (ext.empty()) return fail("Couldn't get the extension of the file");
        return json(ext.substr(1));
    }
    if (op == "basename") {
        auto base = p.filename().string();
        auto ext = args.optional_text("ext").value_or("");
        // ext is cut only when it is shorter than the name: "photo.png" with ".png" gives "photo",
        // while ".png" with ".png" stays whole.
        if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.resize(base.size() - ext.size());
        return json(base);
    }
    return json(p.is_absolute());
}

PluginResult PluginRouter::opener(std::string_view op, const ArgumentReader& args) {
    if (op == "open_url") {
        auto url = args.text("url");
        if (!url) return std::move(url).take_error();
        // The URL must be in the opener's scope before the platform sees it; an empty with means
        // the system's default handler.
        if (!m_context.capability.url_in_opener_scope(*url)) return fail("Not allowed to open url " + *url);
        auto status = m_platform.open_uri(*url, args.optional_text("with").value_or(""));
        if (!status) return std::move(status).take_error();
        return json(nullptr);
    }
    if (op == "reveal_item_in_dir") {
        // {path} or {paths: [first, ...]}
        std::string target = args.optional_text("path").value_or("");
        // paths is consulted only when path is empty, and only its first entry, which must be a
        // string.
        if (const json* paths = args.optional_value("paths");
            target.empty() && paths && paths->is_array() && !paths->empty() && (*paths)[0].is_string())
            target = (*paths)[0].get<std::string>();
        if (target.empty()) {
            auto required = args.text("path");  // names the missing or ill-typed argument
            if (!required) return std::move(required).take_error();
            // Reached when path reads as a string yet is empty, and paths offered no first entry.
            return fail("invalid args `path` for command `reveal_item_in_dir`: expected a path that is not empty");
        }
        auto status = m_platform.reveal_in_folder(target);
        if (!status) return std::move(status).take_error();
        return json(nullptr);
    }
    return Unsupported{};
}

void PluginRouter::dialog(std::string_view op, const ArgumentReader& args, const Responder& respond) {
    const json* given = args.optional_value("options");
    // Options that are absent or not an object read as empty, so every field takes its default.
    const json options = given && given->is_object() ? *given : json::object();
    if (op == "message") {
        auto message = args.text("message");
        if (!message) return respond(std::move(message).take_error());
        MessageRequest request{args.optional_text("title").value_or(""), *message,
                               args.optional_text("kind").value_or("")};
        // An empty or absent title falls back to the product name.
        if (request.title.empty()) request.title = m_context.identity.product_name;
        // The page's answer is always true, sent once the box closes.
        return m_platform.show_message(request, [respond] { respond(json(true)); });
    }
    if (op == "open") {
        OpenDialogRequest request{optional_text(options, "title"), optional_text(options, "defaultPath"),
                                  filters_of(options), optional_bool(options, "multiple", false),
                                  optional_bool(options, "directory", false)};
        return m_platform.open_dialog(request, [respond](Result<std::optional<json>> answer) {
            if (!answer) return respond(std::move(answer).take_error());
            // Cancelling answers null; otherwise the platform's path, or list of paths, passes
            // through.
            respond(answer->value_or(json(nullptr)));
        });
    }
    if (op == "save") {
        // The default path travels as its own argument, and the request's second field stays
        // empty.
        SaveDialogRequest request{optional_text(options, "title"), "", filters_of(options)};
        return m_platform.save_dialog(request, optional_text(options, "defaultPath"),
                                      [respond](Result<std::optional<std::string>> answer) {
                                          if (!answer) return respond(std::move(answer).take_error());
                                          respond(*answer ? json(**answer) : json(nullptr));
                                      });
    }
    // Unknown dialog operations, an empty one included, fail with the full command name.
    respond(fail(not_supported_text("plugin:dialog|" + std::string(op))));
}

}  // namespace zelt::shell

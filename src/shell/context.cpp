/*
 * Validates the application configuration and the capability document into a Context. Identity and
 * origin come from top-level keys, window options from the "window" object, and then the
 * capability is parsed and must list the window's label. Each step returns the first error it
 * meets.
 */
#include "shell/context.hpp"

namespace zelt::shell {
namespace {

// An absent key leaves the WindowConfig default in place; a present key of the wrong type is an
// error, so "width": "800" fails instead of being ignored.
template <class T>
Status read_field(const nlohmann::json& obj, const char* key, T& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return ok_status();
    try {
        out = it->get<T>();
    } catch (const nlohmann::json::exception&) {
        return fail(std::string("configuration: window field ") + key + " has the wrong type");
    }
    return ok_status();
}

}  // namespace

Result<Context> build_context(const nlohmann::json& app, const nlohmann::json& capability_doc, AssetTable assets) {
    if (!app.is_object()) return fail("configuration: not an object");
    Context c{.identity = {app.value("productName", ""), app.value("version", ""), app.value("identifier", "")},
              .origin = app.value("origin", ""),
              .window = {},
              .capability = {},
              .assets = std::move(assets)};
    if (c.origin.empty()) return fail("configuration: no origin");
    if (!app.contains("window") || !app["window"].is_object()) return fail("configuration: no main window");
    const auto& w = app["window"];
    WindowConfig& win = c.window;
    // Every field is read before any status is checked; the first failure in list order is
    // reported, and fields read before it are already written.
    for (auto status : {read_field(w, "label", win.label), read_field(w, "title", win.title),
                        read_field(w, "width", win.width), read_field(w, "height", win.height),
                        read_field(w, "minWidth", win.min_width), read_field(w, "minHeight", win.min_height),
                        read_field(w, "center", win.center), read_field(w, "decorations", win.decorations),
                        read_field(w, "resizable", win.resizable), read_field(w, "maximizable", win.maximizable),
                        read_field(w, "minimizable", win.minimizable), read_field(w, "closable", win.closable),
                        read_field(w, "visible", win.visible), read_field(w, "focus", win.focus)})
        if (!status) return std::move(status).take_error();

    auto cap = Capability::parse(capability_doc);
    if (!cap) return std::move(cap).take_error();
    // With no "label" the window is "main", so the capability's "windows" must then list "main".
    if (!cap->covers_window(win.label)) return fail("configuration: the capability does not cover window " + win.label);
    c.capability = std::move(*cap);
    return c;
}

}  // namespace zelt::shell

/*
 * Opens URIs and folders for the plug-ins and maps directory names to paths. open_uri picks an
 * application, either the system's default handler for the URI or an installed application the
 * caller names, and starts it through launch, which gives the child the user's umask when it can.
 * reveal_in_folder first asks the file manager over the session bus to select the item, and falls
 * back to open_uri on the item's parent folder. directory is a plain lookup against GLib's user
 * directories, the application identifier and the running executable's location.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <filesystem>
#include <memory>
#include <optional>

#include <sys/stat.h>

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include "lib/private_directory.hpp"
#include "shell/gtk/gtk_support.hpp"

namespace zelt::shell {
namespace {

// Deleter that drops a GObject reference, so unique_ptr can own app infos and GFiles.
struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using AppInfoPtr = std::unique_ptr<GAppInfo, GObjectUnref>;

// The handler the system would pick, as g_app_info_launch_default_for_uri picks it.
AppInfoPtr default_handler(const std::string& uri, GError** error) {
    // g_uri_parse_scheme gives null for text with no valid scheme, such as a bare path, and then
    // only the file query below decides.
    GChars scheme(g_uri_parse_scheme(uri.c_str()));
    // A scheme with its own registered handler, such as "mailto", wins; error is left untouched on
    // this path.
    if (scheme && *scheme)
        if (GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme.get())) return AppInfoPtr(app);
    // Otherwise the URI is treated as a file and the default application for its content type is
    // asked; only this query can set error.
    std::unique_ptr<GFile, GObjectUnref> file(g_file_new_for_uri(uri.c_str()));
    return AppInfoPtr(g_file_query_default_handler(file.get(), nullptr, error));
}

// Only an installed application, never a command line the page wrote.
AppInfoPtr installed_app(const std::string& name) {
    // Walks every application the system lists and stops at the first match, so when several
    // match, list order decides.
    AppInfoPtr found;
    GList* all = g_app_info_get_all();
    for (GList* it = all; it && !found; it = it->next) {
        auto* info = G_APP_INFO(it->data);
        const char* id = g_app_info_get_id(info);
        const char* exe = g_app_info_get_executable(info);
        GChars exe_name(exe ? g_path_get_basename(exe) : nullptr);
        // Matches the desktop id exactly or with ".desktop" added, or the executable's base name:
        // "firefox" matches id "firefox.desktop" or executable "/usr/bin/firefox". A reference is
        // taken because g_list_free_full below drops the list's own.
        if ((id && (name == id || name + ".desktop" == id)) || (exe_name && name == exe_name.get()))
            found.reset(G_APP_INFO(g_object_ref(info)));
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

// Child setup: it runs in the child between fork and exec, so only the started program's umask
// changes; the mask travels inside the pointer.
void take_user_umask(gpointer mask) { ::umask(static_cast<mode_t>(GPOINTER_TO_UINT(mask))); }

// A program started for the user runs with the user's umask, not the private
// one this process keeps (an application started over D-Bus gets the bus's).
gboolean launch(GAppInfo* app, const std::string& uri, GAppLaunchContext* context, GError** error) {
    // A one-element GList on the stack; it lives only for the launch call.
    GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
    // Only desktop-file applications take a child setup function; any other app info, or an
    // unknown user umask, goes through the plain launch.
    const std::optional<mode_t> mask = user_umask();
    if (mask && G_IS_DESKTOP_APP_INFO(app))
        return g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(app), &uris, context, G_SPAWN_SEARCH_PATH,
                                                         take_user_umask, GUINT_TO_POINTER(*mask), nullptr, nullptr,
                                                         error);
    return g_app_info_launch_uris(app, &uris, context, error);
}

}  // namespace

Status GtkShell::open_uri(const std::string& uri, const std::string& with_app) {
    GError* raw = nullptr;
    // An empty with_app means the system default; only that path reports a GError.
    AppInfoPtr app = with_app.empty() ? default_handler(uri, &raw) : installed_app(with_app);
    // A named application that is not installed fails with its name instead of falling back to the
    // default handler.
    if (!app && !with_app.empty()) return fail("no installed application named " + with_app);
    gboolean ok = FALSE;
    if (app) {
        // The launch context comes from the default display and is released right after the
        // launch.
        GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
        ok = launch(app.get(), uri, G_APP_LAUNCH_CONTEXT(context), &raw);
        g_object_unref(context);
    }
    // Owned here so the error is freed on every return below.
    ErrorPtr error(raw);
    // With no GError (no handler found and none reported) the message names the URI instead.
    if (!ok) return fail(error ? error->message : "cannot open " + uri);
    return ok_status();
}

Status GtkShell::reveal_in_folder(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A stat error counts as the path not existing.
    if (!fs::exists(path, ec)) return fail("path does not exist: " + path);
    // Relative paths resolve against the current directory.
    std::string uri = file_uri(fs::absolute(path, ec).string());
    // The file manager's own interface selects the item; without one, open its folder.
    GError* raw = nullptr;
    // Without a session bus the step is skipped and the folder fallback runs.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        const char* uris[] = {uri.c_str(), nullptr};
        // ShowItems takes the list of item URIs and an empty startup id; NO_AUTO_START keeps the
        // bus from starting a file manager that is not running, and the call waits at most 2000
        // ms.
        GVariant* reply =
            g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                                        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &raw);
        g_object_unref(bus);
        // Any failure of the call is only freed; the fallback below handles it.
        ErrorPtr ignored(raw);
        if (reply) {
            g_variant_unref(reply);
            return ok_status();
        }
    }
    // The fallback opens the parent folder with its default handler, so the item itself is not
    // selected.
    return open_uri(file_uri(fs::absolute(path, ec).parent_path().string()), "");
}

std::optional<std::string> GtkShell::directory(const std::string& name) const {
    // App-specific directories append this identifier: with identifier "x", appConfig is the user
    // config directory plus "/x", and appLog is the data directory plus "/x/logs".
    const std::string app = m_context.identity.identifier;
    // GLib reports an unset special directory as null, which becomes nullopt.
    auto special = [](GUserDirectory d) -> std::optional<std::string> {
        const char* dir = g_get_user_special_dir(d);
        if (!dir) return std::nullopt;
        return std::string(dir);
    };
    if (name == "home") return std::string(g_get_home_dir());
    // "data" and "localData" name the same path here, as do "appData" and "appLocalData".
    if (name == "data" || name == "localData") return std::string(g_get_user_data_dir());
    if (name == "config") return std::string(g_get_user_config_dir());
    if (name == "cache") return std::string(g_get_user_cache_dir());
    if (name == "temp") return std::string(g_get_tmp_dir());
    if (name == "runtime") return std::string(g_get_user_runtime_dir());
    if (name == "appData" || name == "appLocalData") return std::string(g_get_user_data_dir()) + "/" + app;
    if (name == "appConfig") return std::string(g_get_user_config_dir()) + "/" + app;
    if (name == "appCache") return std::string(g_get_user_cache_dir()) + "/" + app;
    if (name == "appLog") return std::string(g_get_user_data_dir()) + "/" + app + "/logs";
    if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
    if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
    if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
    if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
    if (name == "audio") return special(G_USER_DIRECTORY_MUSIC);
    if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
    if (name == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    if (name == "template") return special(G_USER_DIRECTORY_TEMPLATES);
    // Both names give the folder holding the running binary, read from /proc/self/exe; an
    // unreadable link gives nullopt.
    if (name == "resource" || name == "executable") {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::nullopt;
        return exe.parent_path().string();
    }
    // Any name not listed gives nullopt rather than a path.
    return std::nullopt;
}

}  // namespace zelt::shell

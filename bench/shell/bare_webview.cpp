// The yardstick for the shell's costs: the least a WebKitGTK program must do to
// show the same page and answer the same message. It serves the built interface
// from a folder (no compression), injects the same settings object the shell
// gives the page (--config FILE, JSON), keeps its website data below
// --data-dir DIR as the shell does (so both start from the same fresh
// profile), answers every bridge message with the greeting and accepts
// WebDriver sessions like the application does. It paints as the application
// does: the same decision between GPU and CPU painting, made the same way.
#include <fstream>
#include <iterator>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/painting.hpp"

namespace {

// Set by --root; each requested path, which starts with a slash, is appended to it to form the
// file name.
std::string g_root;
// Stays an empty object unless --config names a file, so the page always receives a frozen
// settings object.
std::string g_config = "{}";
std::string g_data_dir;
GtkWidget* g_window = nullptr;
WebKitWebView* g_view = nullptr;

// invoke posts the command with its arguments as a JSON string to the "zelt" handler, then
// JSON.parses the reply; answer() therefore returns a quoted JSON string, and the page ends up
// with plain text.
const char* bridge_script = R"js(
(() => {
  const h = window.webkit.messageHandlers.zelt;
  window.__ZELT__ = {
    invoke: (cmd, args = {}) => h.postMessage({ cmd, args: JSON.stringify(args) }).then((a) => JSON.parse(a)),
  };
})();
)js";

// An empty path or "/" means index.html, and any path that does not open also gets index.html, so
// a deep route like /dashboard/settings loads the application page. The type follows the requested
// path's suffix (.js, .css, otherwise text/html).
void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    std::ifstream in(g_root + path, std::ios::binary);
    if (!in) in.open(g_root + "/index.html", std::ios::binary);
    std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const char* type = path.ends_with(".js") ? "text/javascript" : path.ends_with(".css") ? "text/css" : "text/html";
    // The stream keeps its own reference to the bytes, so this one is dropped at once; the bytes
    // are copied from body, which dies at the end of the function.
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), type);
    g_object_unref(stream);
}

// The message is {cmd, args} with args a JSON string; it is parsed to read "name", and every
// command gets the same greeting. Returning TRUE tells WebKit a reply was given. Every JSC value
// and string obtained here is released before returning.
gboolean answer(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* args = jsc_value_object_get_property(value, "args");
    char* text = jsc_value_to_string(args);
    JSCValue* parsed = jsc_value_new_from_json(jsc_value_get_context(value), text);
    JSCValue* name = jsc_value_object_get_property(parsed, "name");
    char* who = jsc_value_to_string(name);
    std::string greeting = std::string("\"Hello, ") + who + "! You've been greeted from C++!\"";
    JSCValue* out = jsc_value_new_string(jsc_value_get_context(value), greeting.c_str());
    webkit_script_message_reply_return_value(reply, out);
    g_object_unref(out);
    g_free(who);
    g_object_unref(name);
    g_object_unref(parsed);
    g_free(text);
    g_object_unref(args);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    zelt::shell::prefer_cpu_painting_without_gpu();
    gtk_init(&argc, &argv);
    bool automation = false;
    // A flag that takes a value consumes the next argument and is ignored when it comes last.
    // Unknown arguments are skipped, and a repeated flag keeps its last value.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--automation") automation = true;
        if (a == "--root" && i + 1 < argc) g_root = argv[++i];
        if (a == "--data-dir" && i + 1 < argc) g_data_dir = argv[++i];
        if (a == "--config" && i + 1 < argc) {
            std::ifstream in(argv[++i], std::ios::binary);
            g_config.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    WebKitWebContext* context = nullptr;
    // Without --data-dir WebKit's default locations are used; with it, data and cache live under
    // DIR/webview/data and DIR/webview/cache.
    if (g_data_dir.empty()) {
        context = webkit_web_context_new();
    } else {
        const std::string data = g_data_dir + "/webview/data", cache = g_data_dir + "/webview/cache";
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        context = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
    }
    webkit_web_context_register_uri_scheme(context, "zelt", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "zelt");
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        // Each session is named "zelt", and its create-web-view handler returns the one existing
        // view instead of making a new one. g_view is only set further down, but these handlers
        // can run only once the main loop is going.
        g_signal_connect(context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, "zelt");
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { return g_view; }),
                                              nullptr);
                         }),
                         nullptr);
    }
    // Both scripts run in the top frame at document start, the bridge first and then the settings.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // The config text is spliced in as script source, so the file must hold a JSON value.
    const std::string settings = "window.__ZELT_CONFIG__ = Object.freeze(" + g_config + ");";
    script = webkit_user_script_new(settings.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // The signal detail and the handler name must both be "zelt" to match
    // window.webkit.messageHandlers.zelt in the bridge script.
    g_signal_connect(content, "script-message-with-reply-received::zelt", G_CALLBACK(answer), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "zelt", nullptr);

    g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                          "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(g_window), 1200, 800);
    gtk_container_add(GTK_CONTAINER(g_window), GTK_WIDGET(g_view));
    g_signal_connect(g_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // A close requested by the page destroys the window, whose destroy handler ends gtk_main.
    g_signal_connect(g_view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer) { gtk_widget_destroy(g_window); }),
                     nullptr);
    gtk_widget_show_all(g_window);
    // This arrives at serve() as "/", which is answered with index.html.
    webkit_web_view_load_uri(g_view, "zelt://localhost/");
    gtk_main();
    return 0;
}

/*
 * Implements the desktop shell on GTK and WebKitGTK. It builds a top-level window holding one
 * WebKit view whose pages come from a custom "zelt" URI scheme served from the application's
 * assets, and it routes the page's script messages to plugins or to built-in commands. Replies to
 * the page go back through PendingReply on the UI thread, while events and channel messages queue
 * in an outbox that an idle callback drains by evaluating one script in the view. Navigation and
 * load callbacks keep the view on the application's origin. The rest covers window control,
 * monitor queries, native dialogs (which can be answered from a script file under automation), and
 * handing URIs and files to the desktop. create_main_window must run first, since the other
 * methods read the m_view and m_window it sets.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "lib/commands.hpp"
#include "shell/bridge_request.hpp"
#include "shell/navigation.hpp"

namespace zelt::shell {
namespace {

using nlohmann::json;

// Runs fn on the UI thread (at once when already there).
void on_ui_thread(std::function<void()> fn) {
    // When the calling thread already owns the default main context, fn runs synchronously and
    // nothing is queued. Otherwise the function is moved to the heap so the C callback can reach
    // it through a plain pointer.
    if (g_main_context_is_owner(g_main_context_default())) return fn();
    auto boxed = std::make_unique<std::function<void()>>(std::move(fn));
    // The destroy notify deletes the boxed function after the source runs once (G_SOURCE_REMOVE),
    // or if the source is dropped without running, so release() hands ownership to GLib.
    g_main_context_invoke_full(
        g_main_context_default(), G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed.release(), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// These deleters let unique_ptr own GLib allocations: ErrorPtr frees a GError and GChars frees a
// g_malloc'd string.
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
struct GFree {
    void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFree>;

// A script message's reply, answered once on the UI thread. The WebKit objects
// are released on the UI thread too, whichever thread drops the last owner.
class PendingReply {
public:
    // Takes its own reference on the reply and on the JS context, so both outlive the signal
    // handler that delivered the message; the context is needed later to build the reply value.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}
    // Copying is disabled because a copy would hold the same raw pointers and release them twice.
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    // If answer() never ran, m_reply is still set and the page receives an error, so its pending
    // call settles. The pointers are copied into locals so the lambda captures them by value
    // instead of the object being destroyed. The unrefs are deferred to the UI thread because the
    // last owner may be dropped on another thread.
    ~PendingReply() {
        auto* reply = m_reply;
        auto* context = m_context;
        if (!reply) return;
        on_ui_thread([reply, context] {
            webkit_script_message_reply_return_error_message(reply, "the request ended without an answer");
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    // Only the first call has any effect, because exchange on m_answered turns later calls into
    // no-ops. Taking the pointers with exchange leaves them null, so the destructor skips its
    // fallback error.
    void answer(CommandResult result) {
        if (m_answered.exchange(true)) return;
        auto* reply = std::exchange(m_reply, nullptr);
        auto* context = std::exchange(m_context, nullptr);
        on_ui_thread([reply, context, result = std::move(result)] {
            if (result) {
                // The result is serialized as compact JSON, with invalid UTF-8 replaced instead of
                // throwing, and is handed to the page as a string value, so the page side receives
                // text rather than an object.
                auto text = result->dump(-1, ' ', false, json::error_handler_t::replace);
                JSCValue* value = jsc_value_new_string(context, text.c_str());
                webkit_script_message_reply_return_value(reply, value);
                g_object_unref(value);
            } else {
                webkit_script_message_reply_return_error_message(reply, result.error().c_str());
            }
            // Both the value path and the error path drop the references the constructor took.
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

private:
    // Because exchange is atomic, checking and setting the flag is one step even when two threads
    // call answer at once.
    std::atomic<bool> m_answered{false};
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};

// Converts a local path to a file URI. It returns an empty string when GLib rejects the path, for
// example when the path is relative.
std::string file_uri(const std::string& path) {
    GChars uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? std::string(uri.get()) : std::string();
}

// Copies the model name (empty when GDK has none), the geometry, and the integer scale factor
// widened to double.
Monitor monitor_of(GdkMonitor* m) {
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    const char* model = gdk_monitor_get_model(m);
    return {model ? model : "", {g.x, g.y}, {g.width, g.height}, static_cast<double>(gdk_monitor_get_scale_factor(m))};
}

// Each FileFilter becomes one GTK filter under its own name, holding one glob per extension. The
// extension "*" is passed through as is and matches every file.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            if (ext == "*") {
                gtk_file_filter_add_pattern(filter, "*");
                continue;
            }
            // Extensions match in any letter case, as on the system the Part describes.
            std::string pattern = "*.";
            // Each ASCII letter becomes a bracket pair holding both cases, and other bytes are
            // copied unchanged. For example, "Png" gives "*.[pP][nN][gG]" and "mp3" gives
            // "*.[mM][pP]3".
            for (unsigned char c : ext) {
                if (g_ascii_isalpha(c)) {
                    pattern += '[';
                    pattern += static_cast<char>(g_ascii_tolower(c));
                    pattern += static_cast<char>(g_ascii_toupper(c));
                    pattern += ']';
                } else {
                    pattern += static_cast<char>(c);
                }
            }
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

// An empty path leaves the chooser untouched, and an existing directory becomes the current
// folder. Otherwise the parent becomes the current folder if it exists. The last component becomes
// the proposed name when saving, or is preselected when opening, but only if it exists. For
// example, saving with "/tmp/report.txt" sets the folder "/tmp" and the name "report.txt".
// Filesystem errors land in ec and count as "not a directory" or "does not exist".
void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
    if (path.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    fs::path p(path);
    if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec))
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
    if (saving) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    else if (fs::exists(p, ec)) gtk_file_chooser_set_filename(chooser, p.c_str());
}

}  // namespace

// The plugin router shares the outbox and gets a callback that schedules a drain, so plugin
// messages reach the page by the same path as emit. m_maximizable starts from the window config
// and is then kept here, where set_maximizable, toggle_maximize and window_state use it.
GtkShell::GtkShell(Context context, ShellOptions options, std::shared_ptr<SharedState> state)
    : m_context(std::move(context)), m_options(std::move(options)), m_state(std::move(state)) {
    m_plugins = std::make_unique<PluginRouter>(m_context, *this, m_outbox, [this] { wake(); });
    m_maximizable = m_context.window.maximizable;
}

// The web context is the only GObject reference this class releases itself; the view passes to the
// window through gtk_container_add.
GtkShell::~GtkShell() {
    if (m_web_context) g_object_unref(m_web_context);
}

Status GtkShell::create_main_window() {
    namespace fs = std::filesystem;
    // Website data and cache live under <data_dir>/webview. Only a failure to create the data
    // directory stops startup; the result of creating the cache directory is not checked.
    const std::string base = m_options.data_dir + "/webview";
    std::error_code ec;
    fs::create_directories(base + "/data", ec);
    if (ec) return fail("cannot create the data directory " + base + ": " + ec.message());
    fs::create_directories(base + "/cache", ec);

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", (base + "/data").c_str(), "base-cache-directory", (base + "/cache").c_str(), nullptr);
    // The local reference to the data manager is dropped right after the web context is built with
    // it.
    m_web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    if (!m_web_context) return fail("cannot create the web context");

    // Every request for a zelt: URI is served by on_scheme_request with this shell as user data.
    // No destroy notify is given, so the shell must outlive the context, which its destructor
    // releases.
    webkit_web_context_register_uri_scheme(
        m_web_context, "zelt",
        [](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkShell*>(self)->on_scheme_request(request); },
        this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_web_context);
    // The scheme is registered as secure and CORS-enabled, so WebKit's security manager treats
    // zelt: like a secure origin for these purposes.
    webkit_security_manager_register_uri_scheme_as_secure(security, "zelt");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "zelt");

    // Automation is enabled only when the options ask for it, and each new session is set up by
    // on_automation_started.
    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(m_web_context, TRUE);
        g_signal_connect(m_web_context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                             static_cast<GtkShell*>(self)->on_automation_started(session);
                         }),
                         this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Each page script is injected at document start in the top frame only, so it runs before the
    // page's own scripts and never in subframes.
    for (const auto& source : m_options.page_scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    // Messages posted to the "zelt" handler arrive together with a reply object. Returning TRUE
    // tells WebKit the handler will answer; PendingReply keeps the reply until then.
    g_signal_connect(content, "script-message-with-reply-received::zelt",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self) -> gboolean {
                         static_cast<GtkShell*>(self)->on_script_message(value, reply);
                         return TRUE;
                     }),
                     this);
    // The handler is registered in the default script world (null world name). On failure the
    // content manager is released here, since no view holds it yet.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "zelt", nullptr)) {
        g_object_unref(content);
        return fail("cannot register the bridge's message handler");
    }

    // Whether the view is controlled by automation is set at construction from the options. The
    // view keeps its own reference to the content manager, so the local one is dropped next.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context,
                                              "user-content-manager", content, "is-controlled-by-automation",
                                              m_options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    if (!view) return fail("cannot create the webview");
    m_view = WEBKIT_WEB_VIEW(view);

    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    // Developer tools are turned off, and scripts cannot open windows without a user action.
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    // Returning TRUE from decide-policy means the shell has already settled the decision. FALSE
    // lets WebKit apply its default.
    g_signal_connect(m_view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) -> gboolean {
                         return static_cast<GtkShell*>(self)->on_decide_policy(decision, type) ? TRUE : FALSE;
                     }),
                     this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         static_cast<GtkShell*>(self)->on_load_changed(event);
                     }),
                     this);
    // The move drag needs the press that started it; inside the message
    // handler GTK no longer knows the current event.
    g_signal_connect(m_view, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) -> gboolean {
                         // The press is only recorded. Returning FALSE lets the event go on to the
                         // page, which may then ask for start_dragging.
                         static_cast<GtkShell*>(self)->on_button_press(e->button, e->x_root, e->y_root, e->time);
                         return FALSE;
                     }),
                     this);

    const WindowConfig& w = m_context.window;
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(m_window);
    gtk_window_set_title(win, w.title.c_str());
    gtk_window_set_default_size(win, w.width, w.height);
    // Minimum-size hints are set only when at least one minimum is positive; a zero on one axis
    // then means no minimum on that axis.
    if (w.min_width > 0 || w.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = w.min_width;
        hints.min_height = w.min_height;
        gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(win, w.decorations ? TRUE : FALSE);
    gtk_window_set_resizable(win, w.resizable ? TRUE : FALSE);
    gtk_window_set_deletable(win, w.closable ? TRUE : FALSE);
    gtk_window_set_accept_focus(win, w.focus ? TRUE : FALSE);
    if (w.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    // The dialog type hint is the only measure taken here against minimizing; minimize() itself
    // does not check the flag.
    if (!w.minimizable) gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);

    // Destroying the main window quits the GTK main loop.
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
    // configure-event also fires for moves. on_configure drops events whose size has not changed,
    // so only resizes reach the page.
    g_signal_connect(m_window, "configure-event",
                     G_CALLBACK(+[](GtkWidget* widget, GdkEventConfigure*, gpointer self) -> gboolean {
                         int width = 0;
                         int height = 0;
                         gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
                         static_cast<GtkShell*>(self)->on_configure(width, height);
                         return FALSE;
                     }),
                     this);
    // Caches the latest GDK state bits, from which window_state() reads minimized, fullscreen and
    // always-on-top.
    g_signal_connect(m_window, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) -> gboolean {
                         static_cast<GtkShell*>(self)->on_window_state(e->new_window_state);
                         return FALSE;
                     }),
                     this);
    // A WebDriver session ends by closing its view; that is the window closing.
    g_signal_connect(m_view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer window) {
                         gtk_widget_destroy(GTK_WIDGET(window));
                     }),
                     m_window);

    // The icon comes from the asset "/icon.png". If loading or decoding fails, the window keeps
    // GTK's default icon.
    if (auto icon = m_context.assets.read("/icon.png")) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon->data()), icon->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr))
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(win, pixbuf);
        g_object_unref(loader);  // an unclosed loader complains; closing twice is harmless
    }
    // The view is shown in every case. The window is shown only when the config says it is
    // visible.
    gtk_container_add(GTK_CONTAINER(m_window), view);
    gtk_widget_show(view);
    if (w.visible) gtk_widget_show(m_window);
    return ok_status();
}

// Loads the root of the application's origin. on_load_changed also calls this to leave a foreign
// page.
void GtkShell::load_interface() { webkit_web_view_load_uri(m_view, (m_context.origin + "/").c_str()); }

// Names the application to the WebDriver session. The session's create-web-view is answered with
// the existing view, so automation drives the one main view.
void GtkShell::on_automation_started(void* session_ptr) {
    auto* session = static_cast<WebKitAutomationSession*>(session_ptr);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "zelt");
    webkit_application_info_set_version(info, 2, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                         return static_cast<GtkShell*>(self)->view();
                     }),
                     this);
}

// ---- the bridge -------------------------------------------------------------

void GtkShell::on_script_message(void* value_ptr, void* reply_ptr) {
    auto* value = static_cast<JSCValue*>(value_ptr);
    // Shared ownership lets the responder be copied into asynchronous commands. When the last copy
    // goes, the destructor sends an error if no answer was given.
    auto pending = std::make_shared<PendingReply>(static_cast<WebKitScriptMessageReply*>(reply_ptr),
                                                  jsc_value_get_context(value));
    Responder respond = [pending](CommandResult result) { pending->answer(std::move(result)); };

    // The message value is serialized to JSON text; if the conversion returns null, an empty
    // string is parsed instead.
    GChars text(jsc_value_to_json(value, 0));
    auto request = parse_bridge_request(text ? text.get() : "");
    const char* uri = webkit_web_view_get_uri(m_view);
    // Frames of other origins can reach the message handler but never see the
    // token, which lives only in the top frame of the application's origin.
    if (!request || request->token != m_options.token || !uri || origin_of(uri) != m_context.origin)
        return respond(fail(std::string(refused_origin_text)));

    // Plugin requests go to the router with the bare argument value. Every other name goes to the
    // built-in command table, and an unknown name gets an error reply instead of being left
    // unanswered.
    if (is_plugin_request(request->name)) return m_plugins->handle(request->name, request->args.value, respond);

    // The name is copied before request->args is moved into the invocation, so the not-found
    // message can still use it.
    std::string name = request->name;
    Invocation invocation{name, std::move(request->args), handle(), m_state};
    if (!builtin_commands().dispatch(std::move(invocation), respond)) respond(fail(command_not_found_text(name)));
}

// A drain is scheduled only when post_event returns true; send_to_channel follows the same rule
// with post_channel.
void GtkShell::emit(const std::string& event, const nlohmann::json& payload) {
    if (m_outbox.post_event(event, payload)) wake();
}

void GtkShell::send_to_channel(std::uint32_t channel_id, const nlohmann::json& message) {
    if (m_outbox.post_channel(channel_id, message)) wake();
}

// Keeps at most one idle drain pending. The flag is set with exchange, so posts from several
// threads schedule a single callback. g_idle_add targets the default context, so the drain runs on
// the UI thread.
void GtkShell::wake() {
    if (m_drain_scheduled.exchange(true)) return;
    g_idle_add(
        [](gpointer self) -> gboolean {
            static_cast<GtkShell*>(self)->drain_outbox();
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkShell::drain_outbox() {
    m_drain_scheduled = false;  // before draining: a post from now on schedules again
    // Everything queued is taken as one script and evaluated with no completion callback, so its
    // result and any error are ignored. m_view is null before create_main_window, and the drained
    // script is then dropped.
    auto script = m_outbox.drain();
    if (script.empty() || !m_view) return;
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

// ---- the page's origin --------------------------------------------------------

void GtkShell::on_scheme_request(void* request_ptr) {
    // The path is unescaped before the asset lookup, so "%20" becomes a space. If unescaping
    // fails, the raw path is used, and a missing path counts as "/".
    auto* request = static_cast<WebKitURISchemeRequest*>(request_ptr);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    GChars path(g_uri_unescape_string(raw_path ? raw_path : "/", nullptr));
    AssetResponse answer = m_context.assets.answer(path ? path.get() : (raw_path ? raw_path : "/"), m_context.origin);

    // The body moves to the heap so GBytes can point into it without copying. The string is
    // deleted by the GBytes free function once the stream and response let go of it.
    auto body = std::make_unique<std::string>(std::move(answer.body));
    const std::size_t length = body->size();
    const void* bytes = body->data();
    std::string* owner = body.release();  // freed with the GBytes
    GBytes* data = g_bytes_new_with_free_func(bytes, length, [](gpointer p) { delete static_cast<std::string*>(p); }, owner);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    g_bytes_unref(data);

    // The response length is the exact body size.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    g_object_unref(stream);
    // Status and content type come from the asset answer. A null reason phrase leaves WebKit to
    // use the standard one for the status.
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // fetch() sees only the header map, not the content type set above.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [key, value] : answer.headers) soup_message_headers_append(headers, key.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// Only navigation and new-window decisions are judged; any other kind gets WebKit's default. A
// navigation counts as user-initiated when WebKit reports a gesture, a link click or a form
// submission. judge_navigation then weighs the request against the application's origin.
bool GtkShell::on_decide_policy(void* decision_ptr, int type) {
    auto* decision = static_cast<WebKitPolicyDecision*>(decision_ptr);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return false;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto kind = webkit_navigation_action_get_navigation_type(action);
    NavigationRequest request{uri ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                              webkit_navigation_action_is_user_gesture(action) ||
                                  kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                                  kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED};
    switch (judge_navigation(request, m_context.origin)) {
        case Navigation::allow:
            return false;  // WebKit's default: use
        // The decision is ignored first, so the view never loads the address; it is then given to
        // the system's default handler, and a failure is only logged.
        case Navigation::open_externally:
            webkit_policy_decision_ignore(decision);
            if (auto status = open_uri(request.uri.data(), ""); !status)
                std::cerr << "zelt: cannot hand an address to the system: " << status.error() << std::endl;
            return true;
        case Navigation::block:
            webkit_policy_decision_ignore(decision);
            return true;
    }
    // Any value outside the three cases falls back to WebKit's default.
    return false;
}

void GtkShell::on_load_changed(int event) {
    // Each load start tells the outbox to forget its listeners before the new page registers its
    // own.
    if (event == WEBKIT_LOAD_STARTED) m_outbox.forget_listeners();
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char* uri = webkit_web_view_get_uri(m_view);
        if (!uri || origin_of(uri) != m_context.origin) load_interface();  // never stay on a foreign page
    }
}

// ---- window -------------------------------------------------------------------

void GtkShell::on_button_press(unsigned button, double x_root, double y_root, std::uint32_t time) {
    // Root coordinates are truncated to ints. The button and timestamp are kept so start_dragging
    // can start the move from this press.
    m_last_press = Press{button, static_cast<int>(x_root), static_cast<int>(y_root), time};
}

void GtkShell::on_configure(int width, int height) {
    if (width == m_last_size.width && height == m_last_size.height) return;
    m_last_size = {width, height};
    emit("zelt://resize", {{"width", width}, {"height", height}});
}

void GtkShell::on_window_state(unsigned new_state) { m_window_state = new_state; }

// Before the window is realized, the outer values equal the inner ones. Once a GdkWindow exists,
// the frame extents give the decorated outer size and position, and get_origin gives the client
// area's origin.
WindowState GtkShell::window_state() const {
    WindowState s;
    GtkWindow* win = GTK_WINDOW(m_window);
    const char* title = gtk_window_get_title(win);
    s.title = title ? title : "";
    gtk_window_get_size(win, &s.inner_size.width, &s.inner_size.height);
    gtk_window_get_position(win, &s.outer_position.x, &s.outer_position.y);
    s.inner_position = s.outer_position;
    s.outer_size = s.inner_size;
    if (GdkWindow* gdk = gtk_widget_get_window(m_window)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        s.outer_size = {frame.width, frame.height};
        s.outer_position = {frame.x, frame.y};
        gdk_window_get_origin(gdk, &s.inner_position.x, &s.inner_position.y);
    }
    s.scale_factor = gtk_widget_get_scale_factor(m_window);
    s.maximized = gtk_window_is_maximized(win);
    // Minimized, fullscreen and always-on-top come from the bits cached by on_window_state.
    // Maximized, focus, visibility and the flags are queried live.
    s.minimized = (m_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    s.fullscreen = (m_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    s.focused = gtk_window_is_active(win);
    s.decorated = gtk_window_get_decorated(win);
    s.resizable = gtk_window_get_resizable(win);
    s.maximizable = m_maximizable;
    s.minimizable = m_context.window.minimizable;
    s.closable = gtk_window_get_deletable(win);
    s.visible = gtk_widget_get_visible(m_window);
    s.always_on_top = (m_window_state & GDK_WINDOW_STATE_ABOVE) != 0;
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    GChars theme_name;
    {
        gchar* name = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-theme-name", &name, nullptr);
        theme_name.reset(name);
    }
    // The theme counts as dark when the prefer-dark setting is on or the theme name ends in
    // "-dark", for example "Foo-dark".
    bool dark_theme = dark || (theme_name && g_str_has_suffix(theme_name.get(), "-dark"));
    s.theme = dark_theme ? "dark" : "light";
    return s;
}

void GtkShell::minimize() { gtk_window_iconify(GTK_WINDOW(m_window)); }

// Unmaximizing is always allowed; maximizing only happens while m_maximizable is true.
void GtkShell::toggle_maximize() {
    GtkWindow* win = GTK_WINDOW(m_window);
    if (gtk_window_is_maximized(win)) gtk_window_unmaximize(win);
    else if (m_maximizable) gtk_window_maximize(win);
}

// gtk_window_close behaves like the close button. When the window is then destroyed, the destroy
// handler quits the main loop.
void GtkShell::close_window() { gtk_window_close(GTK_WINDOW(m_window)); }

// Centers the window in the work area of its monitor, or of the primary monitor before
// realization. For example, with a work area at x=0 that is 1920 wide and a window 800 wide, the
// new x is 0 + (1920 - 800) / 2 = 560.
void GtkShell::center() {
    GtkWindow* win = GTK_WINDOW(m_window);
    GdkDisplay* display = gtk_widget_get_display(m_window);
    GdkWindow* gdk = gtk_widget_get_window(m_window);
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int w = 0, h = 0;
    gtk_window_get_size(win, &w, &h);
    gtk_window_move(win, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
}

Status GtkShell::start_dragging() {
    if (!m_last_press) return fail("no pointer press to start dragging from");
    // The request travels through the page; when the button is already up (a
    // plain click, the first half of a double click) a move would start with no
    // button held and swallow the next press.
    if (GdkWindow* gdk = gtk_widget_get_window(m_window)) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
        GdkModifierType mask{};
        if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
            gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &mask);
        // Buttons 1 to 5 map to GDK_BUTTON1_MASK shifted left by button minus one, so button 3
        // gives GDK_BUTTON3_MASK. Any other button gives 0, so the check below returns without
        // dragging.
        const unsigned held = m_last_press->button >= 1 && m_last_press->button <= 5
                                  ? static_cast<unsigned>(GDK_BUTTON1_MASK) << (m_last_press->button - 1)
                                  : 0u;
        // If the button is not held, the call still reports success; no move is started.
        if ((static_cast<unsigned>(mask) & held) == 0) return ok_status();
    }
    // Without a GdkWindow the held-button check is skipped and the move starts from the recorded
    // press.
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), static_cast<gint>(m_last_press->button), m_last_press->x_root,
                               m_last_press->y_root, m_last_press->time);
    return ok_status();
}

void GtkShell::set_title(const std::string& title) { gtk_window_set_title(GTK_WINDOW(m_window), title.c_str()); }
// Both dimensions are clamped to at least 1 because gtk_window_resize needs positive sizes.
void GtkShell::set_size(Size size) { gtk_window_resize(GTK_WINDOW(m_window), std::max(1, size.width), std::max(1, size.height)); }
void GtkShell::set_resizable(bool value) { gtk_window_set_resizable(GTK_WINDOW(m_window), value ? TRUE : FALSE); }
// Only the stored flag changes; toggle_maximize and window_state read it.
void GtkShell::set_maximizable(bool value) { m_maximizable = value; }

std::vector<Monitor> GtkShell::monitors() const {
    std::vector<Monitor> all;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        all.push_back(monitor_of(gdk_display_get_monitor(display, i)));
    return all;
}

// Before realization this falls back to the primary monitor. If GDK finds no monitor for the
// window, the result is empty.
std::optional<Monitor> GtkShell::current_monitor() const {
    GdkWindow* gdk = gtk_widget_get_window(m_window);
    if (!gdk) return primary_monitor();
    GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk);
    if (!m) return std::nullopt;
    return monitor_of(m);
}

// With no designated primary, the first monitor is used; with no monitors at all, the result is
// empty.
std::optional<Monitor> GtkShell::primary_monitor() const {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    if (!m) return std::nullopt;
    return monitor_of(m);
}

std::optional<Monitor> GtkShell::monitor_at(Point p) const {
    GdkMonitor* m = gdk_display_get_monitor_at_point(gdk_display_get_default(), p.x, p.y);
    if (!m) return std::nullopt;
    return monitor_of(m);
}

Point GtkShell::cursor_position() const {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    Point p;
    // Without a pointer device, p keeps its default-constructed value.
    if (pointer) gdk_device_get_position(pointer, nullptr, &p.x, &p.y);
    return p;
}

// ---- dialogs --------------------------------------------------------------------

std::optional<json> GtkShell::scripted_dialog(const std::string& kind, const json& request) const {
    if (!m_options.automation || !m_options.dialog_script_file) return std::nullopt;
    const std::string& file = *m_options.dialog_script_file;
    {
        std::ofstream log(file + ".log", std::ios::app);
        log << json{{"dialog", kind}, {"request", request}}.dump() << "\n";
    }
    std::ifstream in(file);
    auto answers = json::parse(in, nullptr, false);
    if (answers.is_discarded() || !answers.is_object() || !answers.contains(kind)) return json(nullptr);
    return answers[kind];
}

void GtkShell::show_message(const MessageRequest& request, std::function<void()> done) {
    // Any scripted answer, null included, skips the real dialog and calls done at once.
    if (scripted_dialog("message", {{"title", request.title}, {"message", request.message}})) return done();
    // The kind "error" or "warning" picks that icon; any other kind shows an info dialog.
    GtkMessageType type = request.kind == "error"     ? GTK_MESSAGE_ERROR
                          : request.kind == "warning" ? GTK_MESSAGE_WARNING
                                                      : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(m_window), GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_OK,
                                               "%s", request.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    // done is boxed on the heap for the signal. It runs after the dialog is destroyed on response,
    // and the destroy notify frees the box when the handler goes away.
    auto boxed = std::make_unique<std::function<void()>>(std::move(done));
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer fn) {
                              gtk_widget_destroy(GTK_WIDGET(d));
                              (*static_cast<std::function<void()>*>(fn))();
                          }),
                          boxed.release(),
                          [](gpointer fn, GClosure*) { delete static_cast<std::function<void()>*>(fn); },
                          G_CONNECT_DEFAULT);
    gtk_widget_show(dialog);  // not gtk_dialog_run: the page keeps running
}

namespace {

// Holds the response callback on the heap so the C signal closure can reach it.
struct ChooserJob {
    std::function<void(GtkFileChooserNative*, gint)> on_response;
};

// The dialog is shown without blocking. On the first response the callback runs and the chooser's
// creation reference is released. The ChooserJob is freed by the closure's destroy notify when the
// handler goes away.
void run_chooser(GtkFileChooserNative* native, std::function<void(GtkFileChooserNative*, gint)> on_response) {
    auto job = std::make_unique<ChooserJob>(ChooserJob{std::move(on_response)});
    g_signal_connect_data(native, "response", G_CALLBACK(+[](GtkFileChooserNative* n, gint response, gpointer data) {
                              static_cast<ChooserJob*>(data)->on_response(n, response);
                              g_object_unref(n);  // the reference run_chooser holds
                          }),
                          job.release(), [](gpointer data, GClosure*) { delete static_cast<ChooserJob*>(data); },
                          G_CONNECT_DEFAULT);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// Renders the filters as JSON so scripted-dialog logs record them.
json filters_json(const std::vector<FileFilter>& filters) {
    json out = json::array();
    for (const auto& f : filters) out.push_back({{"name", f.name}, {"extensions", f.extensions}});
    return out;
}

}  // namespace

void GtkShell::open_dialog(const OpenDialogRequest& request,
                           std::function<void(Result<std::optional<json>>)> done) {
    // A scripted null means the user cancelled. Any other value is passed on unchanged as the
    // selection, without checking it against multiple or directory.
    if (auto scripted = scripted_dialog("open", {{"title", request.title}, {"defaultPath", request.default_path},
                                                 {"multiple", request.multiple}, {"directory", request.directory},
                                                 {"filters", filters_json(request.filters)}})) {
        if (scripted->is_null()) return done(std::optional<json>{});
        return done(std::optional<json>{*scripted});
    }
    GtkFileChooserAction action = request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    // An empty title becomes null so that GTK uses its own default title.
    GtkFileChooserNative* native = gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(),
                                                               GTK_WINDOW(m_window), action, "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple ? TRUE : FALSE);
    add_filters(chooser, request.filters);
    apply_default_path(chooser, request.default_path, false);
    bool multiple = request.multiple;
    // multiple is copied into a local so the callback does not depend on request, which may be
    // gone when the user answers.
    run_chooser(native, [done = std::move(done), multiple](GtkFileChooserNative* n, gint response) {
        if (response != GTK_RESPONSE_ACCEPT) return done(std::optional<json>{});
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(n));
        json paths = json::array();
        // Each filename is copied into the JSON array and then freed, and the list itself is freed
        // after the loop.
        for (GSList* it = files; it; it = it->next) {
            paths.push_back(static_cast<char*>(it->data));
            g_free(it->data);
        }
        g_slist_free(files);
        if (paths.empty()) return done(std::optional<json>{});
        // With multiple set, the answer is an array of every path. Otherwise it is only the first
        // path, as a string.
        done(std::optional<json>{multiple ? paths : paths[0]});
    });
}

void GtkShell::save_dialog(const SaveDialogRequest& request, const std::string& default_path,
                           std::function<void(Result<std::optional<std::string>>)> done) {
    if (auto scripted = scripted_dialog("save", {{"title", request.title}, {"defaultPath", default_path},
                                                 {"defaultName", request.default_name},
                                                 {"filters", filters_json(request.filters)}})) {
        // Any scripted answer that is not a string, null included, means the user cancelled.
        if (!scripted->is_string()) return done(std::optional<std::string>{});
        return done(std::optional<std::string>{scripted->get<std::string>()});
    }
    GtkFileChooserNative* native = gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(),
                                                               GTK_WINDOW(m_window), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                               "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    // The chooser itself asks before overwriting an existing file.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, request.filters);
    apply_default_path(chooser, default_path, true);
    // A non-empty default name is set after apply_default_path, so it replaces any name taken from
    // the path.
    if (!request.default_name.empty()) gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
    run_chooser(native, [done = std::move(done)](GtkFileChooserNative* n, gint response) {
        if (response != GTK_RESPONSE_ACCEPT) return done(std::optional<std::string>{});
        GChars name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(n)));
        if (!name) return done(std::optional<std::string>{});
        done(std::optional<std::string>{std::string(name.get())});
    });
}

// Blocking form for worker threads. It schedules the asynchronous dialog on the UI thread and
// waits on a promise, with an empty default path. A call from the UI thread is refused, because
// waiting there would block the loop that must show the dialog.
Result<std::optional<std::string>> GtkShell::save_file_dialog(const SaveDialogRequest& request) {
    if (g_main_context_is_owner(g_main_context_default()))
        return fail("the save dialog cannot wait on the UI thread");
    auto answer = std::make_shared<std::promise<Result<std::optional<std::string>>>>();
    auto future = answer->get_future();
    // The promise is shared so that both lambdas keep it alive until set_value runs, and the
    // request is copied into the UI-thread task.
    on_ui_thread([this, request, answer] {
        save_dialog(request, "", [answer](Result<std::optional<std::string>> r) { answer->set_value(std::move(r)); });
    });
    return future.get();
}

// ---- the system's handlers --------------------------------------------------------

Status GtkShell::open_uri(const std::string& uri, const std::string& with_app) {
    GError* raw = nullptr;
    GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gdk_display_get_default());
    gboolean ok = FALSE;
    if (with_app.empty()) {
        // With no application named, the system's default handler for the URI is used.
        ok = g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(launch), &raw);
    } else {
        // Only an installed application, never a command line the page wrote.
        GAppInfo* app = nullptr;
        // Searches every installed application. The first one whose desktop id equals the name,
        // equals the name plus ".desktop", or whose executable's basename equals the name is
        // chosen. For example, "editor" matches the id "editor.desktop" or the executable
        // "/usr/bin/editor". The match is referenced before the list is freed.
        GList* all = g_app_info_get_all();
        for (GList* it = all; it && !app; it = it->next) {
            auto* info = G_APP_INFO(it->data);
            const char* id = g_app_info_get_id(info);
            const char* exe = g_app_info_get_executable(info);
            GChars exe_name(exe ? g_path_get_basename(exe) : nullptr);
            if ((id && (with_app == id || with_app + ".desktop" == id)) || (exe_name && with_app == exe_name.get()))
                app = G_APP_INFO(g_object_ref(info));
        }
        g_list_free_full(all, g_object_unref);
        if (!app) {
            g_object_unref(launch);
            return fail("no installed application named " + with_app);
        }
        // A one-element list built on the stack holds the single URI for the launch call.
        GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
        ok = g_app_info_launch_uris(app, &uris, G_APP_LAUNCH_CONTEXT(launch), &raw);
        g_object_unref(app);
    }
    g_object_unref(launch);
    // The error is adopted so it is freed on every path, and its message is preferred over the
    // generic text.
    ErrorPtr error(raw);
    if (!ok) return fail(error ? error->message : "cannot open " + uri);
    return ok_status();
}

Status GtkShell::reveal_in_folder(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) return fail("path does not exist: " + path);
    std::string uri = file_uri(fs::absolute(path, ec).string());
    // The file manager's own interface selects the item; without one, open its folder.
    GError* raw = nullptr;
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        // The URI array is null-terminated for the "^as" format, and the second argument is an
        // empty startup id.
        const char* uris[] = {uri.c_str(), nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &raw);
        g_object_unref(bus);
        // A D-Bus error is freed unread; only whether a reply came back matters.
        ErrorPtr ignored(raw);
        if (reply) {
            g_variant_unref(reply);
            return ok_status();
        }
    }
    return open_uri(file_uri(fs::absolute(path, ec).parent_path().string()), "");
}

// Maps a directory name to a path. The "app" names append the identity's identifier to the
// matching base, and "appLog" adds "/logs" below it. Special directories are empty when unset.
// "resource" and "executable" both give the folder of the running binary, read from
// /proc/self/exe. Unknown names give nullopt, and no directory is created.
std::optional<std::string> GtkShell::directory(const std::string& name) const {
    const std::string app = m_context.identity.identifier;
    auto special = [](GUserDirectory d) -> std::optional<std::string> {
        const char* dir = g_get_user_special_dir(d);
        if (!dir) return std::nullopt;
        return std::string(dir);
    };
    if (name == "home") return std::string(g_get_home_dir());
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
    if (name == "resource" || name == "executable") {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::nullopt;
        return exe.parent_path().string();
    }
    return std::nullopt;
}

}  // namespace zelt::shell

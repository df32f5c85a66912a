/*
 * Builds the main window and carries out the window-related Platform operations.
 * create_main_window sets up the web context with private data directories, the "zelt" scheme that
 * serves the page, the bridge's message handler and the webview's signals, then puts the view in a
 * GTK window configured from the window settings; load_interface must follow it to add the page
 * scripts and load the origin. The signal handlers record the last press, size and window-state
 * bits that on_button_press, start_dragging, window_state and the resize event read later. The
 * remaining methods act on the window or on GDK's monitors directly, and the icon is decoded once
 * on a worker thread and set back on the UI thread.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "lib/private_directory.hpp"
#include "shell/gtk/gtk_support.hpp"
#include "shell/page_stopped.hpp"

namespace zelt::shell {
namespace {

// Copies a GDK monitor into the shell's Monitor: model name (empty when unknown), position, size
// and the integer scale factor as a double.
Monitor monitor_of(GdkMonitor* m) {
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    const char* model = gdk_monitor_get_model(m);
    return {model ? model : "", {g.x, g.y}, {g.width, g.height}, static_cast<double>(gdk_monitor_get_scale_factor(m))};
}

// What window managers and task bars pick from. X carries the whole set in one
// property of at most 262,144 values, and GDK silently drops a set that does not
// fit: the page's 512-pixel picture alone never reached the window manager.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 256};

// Destroy notify for icon lists: unrefs each pixbuf, then frees the list.
void free_icons(gpointer icons) { g_list_free_full(static_cast<GList*>(icons), g_object_unref); }

// The window's icons, decoded from the embedded files and scaled (on a worker thread).
GList* decode_icons(const AssetTable& assets) {
    // A missing icon asset means no icons, not an error.
    auto bytes = assets.read("/icon.png");
    if (!bytes) return nullptr;
    std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new(), g_object_unref);
    // The whole file goes to the loader in a single write.
    const bool decoded =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr);
    // Closed even after a failed write: an unclosed loader complains.
    if (!gdk_pixbuf_loader_close(loader.get(), nullptr) || !decoded) return nullptr;
    // The loader owns this pixbuf; the scaled copies below are new objects that outlive it.
    GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!picture) return nullptr;
    const int width = gdk_pixbuf_get_width(picture);
    const int height = gdk_pixbuf_get_height(picture);
    // Scaling by the longer side keeps the aspect ratio: 512x256 at size 48 gives 48x24, and
    // 1000x10 at size 16 gives 16x1 because the floor of 1 replaces 0.
    const int longer = std::max(width, height);
    GList* icons = nullptr;
    for (int size : kIconSizes) {
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(picture, std::max(1, width * size / longer),
                                                    std::max(1, height * size / longer), GDK_INTERP_HYPER);
        // A failed scale is skipped, so the list can hold fewer than six sizes.
        if (scaled) icons = g_list_append(icons, scaled);
    }
    return icons;
}

}  // namespace

GtkShell::GtkShell(Context context, ShellOptions options, const CommandTable& commands,
                   std::shared_ptr<SharedState> state)
    : m_context(std::move(context)), m_options(std::move(options)), m_commands(commands), m_state(std::move(state)) {
    // The router's wake callback captures this shell; the router is owned by the shell and goes
    // with it.
    m_plugins = std::make_unique<PluginRouter>(m_context, *this, m_outbox, [this] { wake(); });
    // Kept here rather than in GTK: set_maximizable changes only this flag, which toggle_maximize
    // and window_state consult.
    m_maximizable = m_context.window.maximizable;
}

GtkShell::~GtkShell() {
    // Only the web context is released here; the view lives inside the window's widget tree.
    if (m_web_context) g_object_unref(m_web_context);
}

Status GtkShell::create_main_window() {
    // Made in order, parents first, stopping at the first failure: data_dir "/p" gives "/p",
    // "/p/webview", "/p/webview/data" and "/p/webview/cache".
    const std::string base = m_options.data_dir + "/webview";
    for (const std::string& dir : {m_options.data_dir, base, base + "/data", base + "/cache"})
        if (auto made = make_private_directory(dir); !made) return made;

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", (base + "/data").c_str(), "base-cache-directory", (base + "/cache").c_str(), nullptr);
    // The context keeps the data manager, so this function's reference is dropped.
    m_web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    if (!m_web_context) return fail("cannot create the web context");

    // Every zelt: request of the page goes to on_scheme_request; the raw this pointer requires the
    // shell to outlive the context, which the destructor's release keeps.
    webkit_web_context_register_uri_scheme(
        m_web_context, "zelt",
        [](WebKitURISchemeRequest* request, gpointer self) {
            static_cast<GtkShell*>(self)->on_scheme_request(request);
        },
        this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_web_context);
    // Secure and CORS-enabled, so the page's origin counts as a secure context and can take part
    // in cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, "zelt");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "zelt");

    // WebDriver may attach only when automation was asked for.
    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(m_web_context, TRUE);
        g_signal_connect(m_web_context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                             static_cast<GtkShell*>(self)->on_automation_started(session);
                         }),
                         this);
    }

    // The page scripts join it in load_interface, once they are complete.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The detail "zelt" ties this to the handler registered below; returning TRUE tells WebKit the
    // reply will be answered by on_script_message.
    g_signal_connect(content, "script-message-with-reply-received::zelt",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self) -> gboolean {
                         static_cast<GtkShell*>(self)->on_script_message(value, reply);
                         return TRUE;
                     }),
                     this);
    // On failure no view holds the content manager yet, so it is released here.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "zelt", nullptr)) {
        g_object_unref(content);
        return fail("cannot register the bridge's message handler");
    }

    // The web context, content manager and automation flag are all given at construction.
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context, "user-content-manager", content,
                                "is-controlled-by-automation", m_options.automation ? TRUE : FALSE, nullptr));
    // The view keeps the content manager; this reference is no longer needed.
    g_object_unref(content);
    if (!view) return fail("cannot create the webview");
    m_view = WEBKIT_WEB_VIEW(view);

    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    // No inspector, and scripts cannot open windows on their own.
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // One page, so nothing to go back to. A document kept in the page cache
    // keeps its IndexedDB transactions too, and the next load of the page then
    // waits on them for good (the account library stores its session there).
    webkit_settings_set_enable_page_cache(settings, FALSE);

    // The handler's verdict is returned to WebKit; TRUE means the decision was taken.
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
    g_signal_connect(m_view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                         static_cast<GtkShell*>(self)->on_web_process_terminated(reason);
                     }),
                     this);
    // The move drag needs the press that started it; inside the message
    // handler GTK no longer knows the current event.
    g_signal_connect(m_view, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) -> gboolean {
                         // single is true only for a plain press, not a double or triple one;
                         // returning TRUE keeps the press from the page.
                         return static_cast<GtkShell*>(self)->on_button_press(e->button, e->type == GDK_BUTTON_PRESS,
                                                                              e->x, e->y, e->x_root, e->y_root, e->time)
                                    ? TRUE
                                    : FALSE;
                     }),
                     this);

    const WindowConfig& w = m_context.window;
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(m_window);
    gtk_window_set_title(win, w.title.c_str());
    gtk_window_set_default_size(win, w.width, w.height);
    // Minimum-size hints only when one side is positive; the other side stays 0.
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
    // A window that may not be minimized is typed as a dialog, which window managers commonly give
    // no minimize button.
    if (!w.minimizable) gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);

    // Destroying the window ends the GTK main loop, so the program's loop ends with it.
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
    g_signal_connect(m_window, "configure-event",
                     G_CALLBACK(+[](GtkWidget* widget, GdkEventConfigure*, gpointer self) -> gboolean {
                         int width = 0;
                         int height = 0;
                         gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
                         // The size is read from the window itself; returning FALSE lets GTK's own
                         // handling continue, and on_configure drops repeats.
                         static_cast<GtkShell*>(self)->on_configure(width, height);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(m_window, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) -> gboolean {
                         // Stores the state bits that window_state reads for minimized, fullscreen
                         // and always-on-top.
                         static_cast<GtkShell*>(self)->on_window_state(e->new_window_state);
                         return FALSE;
                     }),
                     this);
    // A WebDriver session ends by closing its view; that is the window closing.
    g_signal_connect(m_view, "close",
                     G_CALLBACK(+[](WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }),
                     m_window);

    gtk_container_add(GTK_CONTAINER(m_window), view);
    // The view is shown even when the window starts hidden, so showing the window later shows the
    // page.
    gtk_widget_show(view);
    if (w.visible) gtk_widget_show(m_window);
    return ok_status();
}

void GtkShell::load_interface() {
    // before_load may change page_scripts and content_policy, so the scripts are read only after
    // it.
    if (m_options.before_load) m_options.before_load(m_options);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_view);
    // Each script runs at document start in the top frame, ahead of the page's own scripts, on
    // every load.
    for (const auto& source : m_options.page_scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    // Loads the root document of the page's origin.
    webkit_web_view_load_uri(m_view, (m_context.origin + "/").c_str());
}

void GtkShell::set_icon_in_background() {
    // Only the first call acts; later calls, from a later load or a process failure, return at
    // once.
    if (m_icon_requested) return;
    m_icon_requested = true;
    // The task holds the window, so its answer never lands on a freed one.
    GTask* task = g_task_new(
        m_window, nullptr,
        +[](GObject* window, GAsyncResult* result, gpointer) {
            // Runs on the UI thread's main context, with the window as the task's source object;
            // an empty result leaves the icon unchanged.
            auto* icons = static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), nullptr));
            if (!icons) return;
            gtk_window_set_icon_list(GTK_WINDOW(window), icons);
            free_icons(icons);
        },
        nullptr);
    // No destroy notify: the asset table belongs to the context and must outlive the task.
    g_task_set_task_data(task, const_cast<AssetTable*>(&m_context.assets), nullptr);
    g_task_run_in_thread(
        task, +[](GTask* t, gpointer, gpointer assets, GCancellable*) {
            // Decodes on the worker; free_icons is passed so the list is freed even if the result
            // is never taken.
            g_task_return_pointer(t, decode_icons(*static_cast<const AssetTable*>(assets)), free_icons);
        });
    // g_task_run_in_thread holds the task until it completes; this drops the creator's reference.
    g_object_unref(task);
}

void GtkShell::on_automation_started(void* session_ptr) {
    auto* session = static_cast<WebKitAutomationSession*>(session_ptr);
    // Names the application to the session as "zelt" version 2.0.0.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "zelt");
    webkit_application_info_set_version(info, 2, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Every view a session asks for is the one existing view, so no second window opens.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                         return static_cast<GtkShell*>(self)->view();
                     }),
                     this);
}

bool GtkShell::on_button_press(unsigned button, bool single, double x, double y, double x_root, double y_root,
                               std::uint32_t time) {
    // Every press is recorded before any check, so start_dragging can later begin a move from it;
    // root coordinates are truncated to int.
    m_last_press = Press{button, static_cast<int>(x_root), static_cast<int>(y_root), time};
    // The stopped page has no script to ask for the drag; its bar is the shell's.
    if (m_stopped_page != StoppedPage::shown || button != GDK_BUTTON_PRIMARY || !single) return false;
    // The press must fall on the bar, judged by stopped_page_spot from the language and the view's
    // width.
    if (stopped_page_spot(m_stopped_language, x, y, gtk_widget_get_allocated_width(GTK_WIDGET(m_view))) !=
        StoppedPageSpot::bar)
        return false;
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), static_cast<gint>(button), static_cast<gint>(x_root),
                               static_cast<gint>(y_root), time);
    return true;
}

void GtkShell::on_configure(int width, int height) {
    // Configure events also arrive on moves; an unchanged size emits nothing, so the page hears
    // only real resizes.
    if (width == m_last_size.width && height == m_last_size.height) return;
    m_last_size = {width, height};
    emit("zelt://resize", {{"width", width}, {"height", height}});
}

void GtkShell::on_window_state(unsigned new_state) { m_window_state = new_state; }

// Before the window is realized there is no GdkWindow: outer size and position then equal the
// inner ones. Afterwards the frame extents give the decorated rectangle and the origin gives the
// client area's position.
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
    // Read from the last window-state event; before any event the bits are 0 and all three flags
    // are false.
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
    // Dark when GTK prefers a dark theme or the theme name ends in "-dark", as "Adwaita-dark"
    // does.
    bool dark_theme = dark || (theme_name && g_str_has_suffix(theme_name.get(), "-dark"));
    s.theme = dark_theme ? "dark" : "light";
    return s;
}

void GtkShell::minimize() { gtk_window_iconify(GTK_WINDOW(m_window)); }

void GtkShell::toggle_maximize() {
    GtkWindow* win = GTK_WINDOW(m_window);
    // Unmaximizing is always allowed; maximizing only while the flag permits it.
    if (gtk_window_is_maximized(win))
        gtk_window_unmaximize(win);
    else if (m_maximizable)
        gtk_window_maximize(win);
}

// Asks to close the way the title bar's button does; a destroyed window then ends the main loop.
void GtkShell::close_window() { gtk_window_close(GTK_WINDOW(m_window)); }

void GtkShell::center() {
    GtkWindow* win = GTK_WINDOW(m_window);
    GdkDisplay* display = gtk_widget_get_display(m_window);
    GdkWindow* gdk = gtk_widget_get_window(m_window);
    // The monitor holding the window once realized, otherwise the primary one; with neither the
    // window stays where it is.
    GdkMonitor* monitor =
        gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int w = 0, h = 0;
    gtk_window_get_size(win, &w, &h);
    // Centres in the work area, which leaves out panels: area x 0 and width 1920 with an 800-wide
    // window gives x 560. The inner size is used, so the frame is not counted.
    gtk_window_move(win, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
}

Status GtkShell::start_dragging() {
    // Fails until the view has seen a press.
    if (!m_last_press) return fail("no pointer press to start dragging from");
    // The request travels through the page; when the button is already up (a
    // plain click, the first half of a double click) a move would start with no
    // button held and swallow the next press.
    if (GdkWindow* gdk = gtk_widget_get_window(m_window)) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
        GdkModifierType mask{};
        if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
            gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &mask);
        // The pressed button's bit in GDK's mask: buttons 1 to 5 map to BUTTON1_MASK shifted, so
        // button 3 gives BUTTON3_MASK; any other button gives 0, and the request then ends without
        // a move.
        const unsigned held = m_last_press->button >= 1 && m_last_press->button <= 5
                                  ? static_cast<unsigned>(GDK_BUTTON1_MASK) << (m_last_press->button - 1)
                                  : 0u;
        // With the button released the request succeeds but starts no move.
        if ((static_cast<unsigned>(mask) & held) == 0) return ok_status();
    }
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), static_cast<gint>(m_last_press->button), m_last_press->x_root,
                               m_last_press->y_root, m_last_press->time);
    return ok_status();
}

void GtkShell::set_title(const std::string& title) { gtk_window_set_title(GTK_WINDOW(m_window), title.c_str()); }
void GtkShell::set_size(Size size) {
    // Sizes below 1 are raised to 1 pixel.
    gtk_window_resize(GTK_WINDOW(m_window), std::max(1, size.width), std::max(1, size.height));
}
void GtkShell::set_resizable(bool value) { gtk_window_set_resizable(GTK_WINDOW(m_window), value ? TRUE : FALSE); }
// Only the flag changes; the GTK window itself is left as it is.
void GtkShell::set_maximizable(bool value) { m_maximizable = value; }

std::vector<Monitor> GtkShell::monitors() const {
    std::vector<Monitor> all;
    GdkDisplay* display = gdk_display_get_default();
    // In GDK's own monitor order.
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        all.push_back(monitor_of(gdk_display_get_monitor(display, i)));
    return all;
}

std::optional<Monitor> GtkShell::current_monitor() const {
    GdkWindow* gdk = gtk_widget_get_window(m_window);
    // An unrealized window falls back to the primary monitor.
    if (!gdk) return primary_monitor();
    GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk);
    if (!m) return std::nullopt;
    return monitor_of(m);
}

std::optional<Monitor> GtkShell::primary_monitor() const {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    // With no primary monitor the first one is used; with none at all, nullopt.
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
    // Without a pointer device the Point is returned as constructed.
    if (pointer) gdk_device_get_position(pointer, nullptr, &p.x, &p.y);
    return p;
}

}  // namespace zelt::shell

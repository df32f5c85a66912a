#pragma once
// The shell on GTK 3 and WebKitGTK 4.1: the main window, its webview, the
// page's origin served from the embedded files, the bridge, and the platform
// operations the plug-ins use.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/application_handle.hpp"
#include "lib/commands.hpp"
#include "lib/shared_state.hpp"
#include "shell/context.hpp"
#include "shell/page_outbox.hpp"
#include "shell/platform.hpp"
#include "shell/plugins.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace zelt::shell {

struct ShellOptions {
    bool automation = false;  // WebDriver sessions may drive the window
    std::string data_dir;     // the profile: website data lives below it
    std::vector<std::string> page_scripts;
    std::string token;                              // what the bridge's requests must carry
    std::string content_policy;                     // sent with every file of the page's origin
    std::optional<std::string> dialog_script_file;  // automation only: scripted dialog answers
    // On the UI thread once the window and its webview exist, right before the
    // page loads: completes what waits on start-up work done meanwhile (the
    // page scripts and content policy that name the embedded account service).
    std::function<void(ShellOptions&)> before_load;
};

class GtkShell final : public ApplicationHost, public Platform, public std::enable_shared_from_this<GtkShell> {
public:
    GtkShell(Context context, ShellOptions options, const CommandTable& commands, std::shared_ptr<SharedState> state);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    // On the UI thread, inside the loop's start.
    Status create_main_window();
    void load_interface();
    ApplicationHandle handle() { return ApplicationHandle(shared_from_this()); }

    // ApplicationHost
    void emit(const std::string& event, const nlohmann::json& payload) override;
    void send_to_channel(std::uint32_t channel_id, const nlohmann::json& message) override;
    Result<std::optional<std::string>> save_file_dialog(const SaveDialogRequest& request) override;

    // Platform
    WindowState window_state() const override;
    void minimize() override;
    void toggle_maximize() override;
    void close_window() override;
    void center() override;
    Status start_dragging() override;
    void set_title(const std::string& title) override;
    void set_size(Size size) override;
    void set_resizable(bool value) override;
    void set_maximizable(bool value) override;
    std::vector<Monitor> monitors() const override;
    std::optional<Monitor> current_monitor() const override;
    std::optional<Monitor> primary_monitor() const override;
    std::optional<Monitor> monitor_at(Point point) const override;
    Point cursor_position() const override;
    void show_message(const MessageRequest& request, std::function<void()> done) override;
    void open_dialog(const OpenDialogRequest& request,
                     std::function<void(Result<std::optional<nlohmann::json>>)> done) override;
    void save_dialog(const SaveDialogRequest& request, const std::string& default_path,
                     std::function<void(Result<std::optional<std::string>>)> done) override;
    Status open_uri(const std::string& uri, const std::string& with_app) override;
    Status reveal_in_folder(const std::string& path) override;
    std::optional<std::string> directory(const std::string& name) const override;

    // Signal entry points (public for the C callbacks).
    void on_script_message(void* value, void* reply);
    void on_scheme_request(void* request);
    bool on_decide_policy(void* decision, int type);
    void on_load_changed(int event);
    void on_web_process_terminated(int reason);
    // True when the press is the shell's own (the stopped page's title bar).
    bool on_button_press(unsigned button, bool single, double x, double y, double x_root, double y_root,
                         std::uint32_t time);
    void on_configure(int width, int height);
    void on_window_state(unsigned new_state);
    void on_automation_started(void* session);
    WebKitWebView* view() const { return m_view; }
    void wake();
    void drain_outbox();

private:
    // Once, when the page has loaded or its process failed: decoded on a worker
    // thread, set on the UI thread.
    void set_icon_in_background();
    void show_stopped_page();
    std::optional<nlohmann::json> scripted_dialog(const std::string& kind, const nlohmann::json& request) const;

    Context m_context;
    ShellOptions m_options;
    const CommandTable& m_commands;
    std::shared_ptr<SharedState> m_state;
    PageOutbox m_outbox;
    std::unique_ptr<PluginRouter> m_plugins;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    WebKitWebContext* m_web_context = nullptr;
    std::atomic<bool> m_drain_scheduled{false};
    struct Press {
        unsigned button = 0;
        int x_root = 0;
        int y_root = 0;
        std::uint32_t time = 0;
    };
    std::optional<Press> m_last_press;
    Size m_last_size;
    unsigned m_window_state = 0;
    bool m_maximizable = true;
    bool m_icon_requested = false;
    // When the page's process last failed (monotonic microseconds), within the reload window.
    std::vector<std::int64_t> m_page_failures;
    // The page saying that the page stopped: asked for, then in the window.
    enum class StoppedPage { none, loading, shown } m_stopped_page = StoppedPage::none;
    std::string m_stopped_language = "en";
    bool m_stopped_page_pending = false;  // shown again after a pause
};

}  // namespace zelt::shell

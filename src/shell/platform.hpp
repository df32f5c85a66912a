#pragma once
// The window system under the shell: the one seam another platform implements.
// Every call happens on the UI thread; operations that wait for the user answer
// through a callback, also on the UI thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/application_handle.hpp"
#include "lib/result.hpp"

namespace zelt::shell {

struct Size {
    int width = 0;
    int height = 0;
};
struct Point {
    int x = 0;
    int y = 0;
};

struct WindowState {
    std::string title;
    Size inner_size;
    Size outer_size;
    Point inner_position;
    Point outer_position;
    double scale_factor = 1.0;
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool focused = false;
    bool decorated = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool always_on_top = false;
    std::string theme;  // "light" or "dark"
};

struct Monitor {
    std::string name;
    Point position;
    Size size;
    double scale_factor = 1.0;
};

struct OpenDialogRequest {
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
    bool multiple = false;
    bool directory = false;
};

struct MessageRequest {
    std::string title;
    std::string message;
    std::string kind;  // "info", "warning", "error"
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual WindowState window_state() const = 0;
    virtual void minimize() = 0;
    virtual void toggle_maximize() = 0;
    virtual void close_window() = 0;
    virtual void center() = 0;
    virtual Status start_dragging() = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void set_size(Size size) = 0;
    virtual void set_resizable(bool value) = 0;
    virtual void set_maximizable(bool value) = 0;

    virtual std::vector<Monitor> monitors() const = 0;
    virtual std::optional<Monitor> current_monitor() const = 0;
    virtual std::optional<Monitor> primary_monitor() const = 0;
    virtual std::optional<Monitor> monitor_at(Point point) const = 0;
    virtual Point cursor_position() const = 0;

    // Non-blocking; done runs when the box is closed.
    virtual void show_message(const MessageRequest& request, std::function<void()> done) = 0;
    // done gets a path, a list of paths (multiple), or nullopt when cancelled.
    virtual void open_dialog(const OpenDialogRequest& request,
                             std::function<void(Result<std::optional<nlohmann::json>>)> done) = 0;
    virtual void save_dialog(const SaveDialogRequest& request, const std::string& default_path,
                             std::function<void(Result<std::optional<std::string>>)> done) = 0;

    // with_app empty: the system's default handler.
    virtual Status open_uri(const std::string& uri, const std::string& with_app) = 0;
    virtual Status reveal_in_folder(const std::string& path) = 0;

    // A well-known directory by name ("home", "data", "appData", ...).
    virtual std::optional<std::string> directory(const std::string& name) const = 0;
};

}  // namespace zelt::shell

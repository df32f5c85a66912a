#pragma once
// Small owners and helpers shared by the GTK shell's files.
#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>

namespace zelt::shell {

// Runs fn on the UI thread (at once when already there).
inline void on_ui_thread(std::function<void()> fn) {
    if (g_main_context_is_owner(g_main_context_default())) return fn();
    auto boxed = std::make_unique<std::function<void()>>(std::move(fn));
    g_main_context_invoke_full(
        g_main_context_default(), G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed.release(), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
struct GFree {
    void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFree>;

inline std::string file_uri(const std::string& path) {
    GChars uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? std::string(uri.get()) : std::string();
}

}  // namespace zelt::shell

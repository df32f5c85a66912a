/*
 * Implements the message, open and save dialogs on GTK. Each entry point first asks
 * scripted_dialog, which in automation mode logs the request and takes its answer from a JSON file
 * instead of showing anything. Otherwise it builds a message dialog or native file chooser, shows
 * it without blocking, and reports through the done callback from the dialog's "response" signal.
 * run_chooser ties a heap-held callback to that signal and drops the chooser's reference after
 * answering. save_file_dialog lets a worker thread wait for save_dialog, which it runs on the UI
 * thread.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <filesystem>
#include <fstream>
#include <future>

#include <gtk/gtk.h>

#include "shell/gtk/gtk_support.hpp"

namespace zelt::shell {
namespace {

using nlohmann::json;

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            // "*" alone stays a plain pattern, keeping every file and not only those with an
            // extension.
            if (ext == "*") {
                gtk_file_filter_add_pattern(filter, "*");
                continue;
            }
            // Extensions match in any letter case: photo.JPG is a JPEG like photo.jpg.
            std::string pattern = "*.";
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

// An existing directory opens the chooser there; otherwise the parent folder is used if it exists,
// and the file name is proposed when saving or preselected when opening, but only if that file
// exists. Filesystem errors land in ec, so nothing throws.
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
    if (saving)
        gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    else if (fs::exists(p, ec))
        gtk_file_chooser_set_filename(chooser, p.c_str());
}

struct ChooserJob {
    std::function<void(GtkFileChooserNative*, gint)> on_response;
};

// The callback is held in a ChooserJob whose destroy notify deletes it when the handler is
// disconnected.
void run_chooser(GtkFileChooserNative* native, std::function<void(GtkFileChooserNative*, gint)> on_response) {
    auto job = std::make_unique<ChooserJob>(ChooserJob{std::move(on_response)});
    g_signal_connect_data(
        native, "response", G_CALLBACK(+[](GtkFileChooserNative* n, gint response, gpointer data) {
            static_cast<ChooserJob*>(data)->on_response(n, response);
            g_object_unref(n);  // the reference run_chooser holds
        }),
        job.release(), [](gpointer data, GClosure*) { delete static_cast<ChooserJob*>(data); }, G_CONNECT_DEFAULT);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

json filters_json(const std::vector<FileFilter>& filters) {
    json out = json::array();
    for (const auto& f : filters) out.push_back({{"name", f.name}, {"extensions", f.extensions}});
    return out;
}

}  // namespace

// Returns nullopt only when automation or the script file is missing; otherwise it always yields a
// value, JSON null when the file is unreadable, malformed or has no entry for kind, so a scripted
// run never shows a real dialog. Each request is appended as one JSON line to the file with ".log"
// added.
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
    // Any scripted answer completes the message; its content is not used.
    if (scripted_dialog("message", {{"title", request.title}, {"message", request.message}})) return done();
    GtkMessageType type = request.kind == "error"     ? GTK_MESSAGE_ERROR
                          : request.kind == "warning" ? GTK_MESSAGE_WARNING
                                                      : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(m_window), GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                               GTK_BUTTONS_OK, "%s", request.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    // done is boxed on the heap for the signal handler and deleted by the destroy notify.
    auto boxed = std::make_unique<std::function<void()>>(std::move(done));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer fn) {
            gtk_widget_destroy(GTK_WIDGET(d));
            (*static_cast<std::function<void()>*>(fn))();
        }),
        boxed.release(), [](gpointer fn, GClosure*) { delete static_cast<std::function<void()>*>(fn); },
        G_CONNECT_DEFAULT);
    gtk_widget_show(dialog);  // not gtk_dialog_run: the page keeps running
}

void GtkShell::open_dialog(const OpenDialogRequest& request, std::function<void(Result<std::optional<json>>)> done) {
    if (auto scripted = scripted_dialog("open", {{"title", request.title},
                                                 {"defaultPath", request.default_path},
                                                 {"multiple", request.multiple},
                                                 {"directory", request.directory},
                                                 {"filters", filters_json(request.filters)}})) {
        // A scripted null means cancelled; any other value, such as one path or a list, is passed
        // on unchanged.
        if (scripted->is_null()) return done(std::optional<json>{});
        return done(std::optional<json>{*scripted});
    }
    GtkFileChooserAction action =
        request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    // An empty title passes nullptr to the chooser instead of an empty string.
    GtkFileChooserNative* native = gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(),
                                                               GTK_WINDOW(m_window), action, "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple ? TRUE : FALSE);
    add_filters(chooser, request.filters);
    apply_default_path(chooser, request.default_path, false);
    // Copied so the callback does not depend on request after this method returns.
    bool multiple = request.multiple;
    run_chooser(native, [done = std::move(done), multiple](GtkFileChooserNative* n, gint response) {
        if (response != GTK_RESPONSE_ACCEPT) return done(std::optional<json>{});
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(n));
        json paths = json::array();
        for (GSList* it = files; it; it = it->next) {
            paths.push_back(static_cast<char*>(it->data));
            g_free(it->data);
        }
        g_slist_free(files);
        // A single selection answers with the first path as text; a multiple one with the whole
        // array.
        if (paths.empty()) return done(std::optional<json>{});
        done(std::optional<json>{multiple ? paths : paths[0]});
    });
}

void GtkShell::save_dialog(const SaveDialogRequest& request, const std::string& default_path,
                           std::function<void(Result<std::optional<std::string>>)> done) {
    if (auto scripted = scripted_dialog("save", {{"title", request.title},
                                                 {"defaultPath", default_path},
                                                 {"defaultName", request.default_name},
                                                 {"filters", filters_json(request.filters)}})) {
        // A scripted answer that is not text, including null, counts as cancelled.
        if (!scripted->is_string()) return done(std::optional<std::string>{});
        return done(std::optional<std::string>{scripted->get<std::string>()});
    }
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(), GTK_WINDOW(m_window),
                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, request.filters);
    apply_default_path(chooser, default_path, true);
    // Set after apply_default_path, so this name replaces any name taken from the default path.
    if (!request.default_name.empty()) gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
    run_chooser(native, [done = std::move(done)](GtkFileChooserNative* n, gint response) {
        if (response != GTK_RESPONSE_ACCEPT) return done(std::optional<std::string>{});
        GChars name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(n)));
        if (!name) return done(std::optional<std::string>{});
        done(std::optional<std::string>{std::string(name.get())});
    });
}

Result<std::optional<std::string>> GtkShell::save_file_dialog(const SaveDialogRequest& request) {
    // The dialog answers on the UI thread, so waiting there would never return.
    if (g_main_context_is_owner(g_main_context_default())) return fail("the save dialog cannot wait on the UI thread");
    auto answer = std::make_shared<std::promise<Result<std::optional<std::string>>>>();
    auto future = answer->get_future();
    on_ui_thread([this, request, answer] {
        save_dialog(request, "", [answer](Result<std::optional<std::string>> r) { answer->set_value(std::move(r)); });
    });
    // Blocks the calling thread until the user answers or cancels.
    return future.get();
}

}  // namespace zelt::shell

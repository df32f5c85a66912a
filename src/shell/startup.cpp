/*
 * Carries the process from its command line to the end of the main loop. parse_command_line turns
 * the arguments into a CommandLine. build_context_on_thread builds the Context on a joined thread
 * with a large stack. run_shell opens the display, creates the GtkShell, queues its setup into the
 * loop's first dispatch and runs gtk_main. The only state these share is running_shell: run_shell
 * writes it and present_main_window's idle callback reads it, both on the UI thread. Both ends of
 * the process, the fatal one and the loop's, go through _Exit, so no destructors or atexit
 * handlers run.
 */
#include "shell/startup.hpp"

#include <pthread.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <gtk/gtk.h>

#include "lib/os_error.hpp"
#include "lib/shared_state.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace zelt::shell {
namespace {

// Background threads (the command runtime, the terminal's reader) may still
// hold work; the process ends without unwinding them.
[[noreturn]] void end_process(int status) {
    // _Exit does not flush stdio buffers, so pending output must be written here or it is lost.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

struct ContextJob {
    const std::function<Result<Context>()>* build;
    ContextOutcome outcome;
};

void* context_thread(void* data) {
    // Every failure, whether thrown or returned, becomes a build failure with its text, because
    // nothing may leave the thread's function.
    auto* job = static_cast<ContextJob*>(data);
    try {
        auto built = (*job->build)();
        if (built) {
            job->outcome.context.emplace(std::move(*built));
        } else {
            job->outcome.failure = ContextFailure::build;
            job->outcome.message = built.error();
        }
    } catch (const std::exception& e) {
        job->outcome.failure = ContextFailure::build;
        job->outcome.message = e.what();
    } catch (...) {
        job->outcome.failure = ContextFailure::build;
        job->outcome.message = "unknown failure";
    }
    return nullptr;
}

// The shell run_shell drives; set and read on the UI thread only.
GtkShell* running_shell = nullptr;

// The setup step: the shared handle is registered before the page can ask anything.
void setup_hook(GtkShell& shell, SharedState& state) { state.manage(shell.handle()); }

}  // namespace

[[noreturn]] void fatal(const std::string& message) {
    std::cerr << message << std::endl;
    std::fflush(stderr);
    std::_Exit(101);
}

std::string new_bridge_token() {
    gchar* uuid = g_uuid_string_random();
    std::string token(uuid);
    g_free(uuid);
    return token;
}

// Example: {"--data-dir", "/d", "--automation"} gives data_dir "/d" (the ++i skips the value) and
// automation true. A trailing "--data-dir", a bare "--data-dir=" or an empty value fails, and a
// repeated flag keeps the last directory.
Result<CommandLine> parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--automation") {
            line.automation = true;
        } else if (a == "--data-dir") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return fail("--data-dir needs a directory");
            line.data_dir = args[++i];
        } else if (a.starts_with("--data-dir=")) {
            auto dir = a.substr(std::string_view("--data-dir=").size());
            if (dir.empty()) return fail("--data-dir needs a directory");
            line.data_dir = dir;
        } else {
            return fail("unknown argument: " + a);
        }
    }
    return line;
}

void present_main_window() {
    // The high-priority creation idle in run_shell runs before this default-priority one, so a
    // request queued before the loop starts finds the view. When there is no view, the callback
    // does nothing and is removed without a retry.
    g_idle_add(
        [](gpointer) -> gboolean {
            if (running_shell && running_shell->view()) {
                GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(running_shell->view()));
                if (GTK_IS_WINDOW(window)) gtk_window_present(GTK_WINDOW(window));
            }
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

ContextOutcome build_context_on_thread(const std::function<Result<Context>()>& build) {
    // job lives on this stack and the thread reaches build through it; the join below keeps both
    // alive until the thread ends.
    ContextJob job{&build, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, context_stack_size);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, context_thread, &job);
    pthread_attr_destroy(&attr);
    // A stack size the system refuses also lands here, as a thread failure with no context.
    if (rc != 0) return {ContextFailure::thread, os_error_text(rc), std::nullopt};
    pthread_setname_np(thread, "zelt-context");
    pthread_join(thread, nullptr);
    return std::move(job.outcome);
}

void open_display() {
    int argc = 0;
    // Once open, later calls find it so.
    if (!gtk_init_check(&argc, nullptr)) fatal("error while running the application: cannot open the display");
}

void run_shell(Context context, ShellOptions options, const CommandTable& commands,
               std::shared_ptr<SharedState> state) {
    open_display();
    auto shell = std::make_shared<GtkShell>(std::move(context), std::move(options), commands, state);
    running_shell = shell.get();

    struct Start {
        std::shared_ptr<GtkShell> shell;
        std::shared_ptr<SharedState> state;
    } start{shell, state};
    // Window, webview and the setup step all run inside the loop's first
    // dispatch, before the page exists, so no request precedes the registration.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<Start*>(data);
            if (auto status = s->shell->create_main_window(); !status) fatal("Failed to setup app: " + status.error());
            setup_hook(*s->shell, *s->state);
            s->shell->load_interface();
            return G_SOURCE_REMOVE;
        },
        &start, nullptr);
    gtk_main();
    end_process(0);
}

}  // namespace zelt::shell

#include "shell/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <unistd.h>

#include <gtk/gtk.h>

#include "lib/shared_state.hpp"
#include "settings/settings.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/page_scripts.hpp"

#ifdef ZELT_HAS_LOCAL_CLOUD
#include "local_cloud/outbox.hpp"
#include "local_cloud/server.hpp"
#endif

namespace zelt::shell {
namespace {

[[noreturn]] void fatal(const std::string& message) {
    std::cerr << message << std::endl;
    std::fflush(stderr);
    std::_Exit(101);
}

// Background threads (the command runtime, the terminal's reader) may still
// hold work; the process ends without unwinding them.
[[noreturn]] void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

struct ContextJob {
    const std::function<Result<Context>()>* build;
    ContextOutcome outcome;
};

void* context_thread(void* data) {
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

// The setup step: the shared handle is registered before the page can ask anything.
void setup_hook(GtkShell& shell, SharedState& state) { state.manage(shell.handle()); }

std::string random_token() {
    gchar* uuid = g_uuid_string_random();
    std::string token(uuid);
    g_free(uuid);
    return token;
}

}  // namespace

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

ContextOutcome build_context_on_thread(const std::function<Result<Context>()>& build) {
    ContextJob job{&build, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, context_stack_size);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, context_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return {ContextFailure::thread, std::strerror(rc), std::nullopt};
    pthread_setname_np(thread, "zelt-context");
    pthread_join(thread, nullptr);
    return std::move(job.outcome);
}

void run(const std::vector<std::string>& args) {
    auto line = parse_command_line(args);
    if (!line) fatal("error while running the application: " + line.error());
    // The data directory is a setting; the command line is its strongest source.
    if (line->data_dir) setenv("ZELT_DATA_DIR", line->data_dir->c_str(), 1);

    // Assembly: settings, the dialog and opener plug-ins with their page scripts,
    // the setup step and the dispatcher (the bridge hands every request that is
    // not "plugin:" to the command table).
    const settings::Settings& config = settings::current();
    const std::string data_dir = settings::data_directory(config, settings::process_environment());
    auto files = AssetTable::from_blob(embedded_blob());
    if (!files) fatal("the generated context failed during creation: " + files.error());

    auto built = build_context_on_thread([&]() -> Result<Context> {
        auto app = nlohmann::json::parse(generated_app_config(), nullptr, false);
        auto capability = nlohmann::json::parse(generated_capability(), nullptr, false);
        if (app.is_discarded() || capability.is_discarded()) return fail("the generated configuration is not JSON");
        return build_context(app, capability, std::move(*files));
    });
    if (built.failure == ContextFailure::thread) fatal("unable to create thread with 8MiB stack: " + built.message);
    if (built.failure == ContextFailure::build) fatal("the generated context failed during creation: " + built.message);

    int argc = 0;
    if (!gtk_init_check(&argc, nullptr)) fatal("error while running the application: cannot open the display");

    std::optional<LocalCloudEndpoint> cloud_endpoint;
    const bool local_mode = config.interface_part.value("/hosted/mode"_json_pointer, std::string()) == "local";
#ifdef ZELT_HAS_LOCAL_CLOUD
    std::unique_ptr<local_cloud::Server> cloud;
    if (local_mode) {
        local_cloud::Options o;
        o.data_dir = data_dir;
        o.port = config.local_cloud.port;
        o.allowed_origin = built.context->origin;
        o.project_id = config.interface_part.value("/hosted/web/projectId"_json_pointer, std::string());
        auto started = local_cloud::Server::start(o);  // with the installation's own API key
        if (started) {
            cloud = std::move(*started);
            cloud_endpoint =
                LocalCloudEndpoint{cloud->port(), cloud->api_key(), local_cloud::outbox_directory(data_dir)};
        } else {
            std::cerr << "zelt: the local account service did not start: " << started.error() << std::endl;
        }
    }
#else
    (void)local_mode;
#endif

    ShellOptions options;
    options.automation = line->automation;
    options.data_dir = data_dir;
    options.token = random_token();
    options.page_scripts =
        page_scripts(built.context->origin, options.token, page_config(config.interface_part, cloud_endpoint));
    if (line->automation)
        if (const char* file = std::getenv("ZELT_AUTOMATION_DIALOGS"); file && *file) options.dialog_script_file = file;

    auto state = std::make_shared<SharedState>();
    auto shell = std::make_shared<GtkShell>(std::move(*built.context), std::move(options), state);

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

void app_main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    run(args);
}

}  // namespace zelt::shell

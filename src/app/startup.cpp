#include "app/startup.hpp"

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/command_table.hpp"
#include "app/instance.hpp"
#include "lib/private_directory.hpp"
#include "local_cloud/accounts/outbox.hpp"
#include "local_cloud/server.hpp"
#include "settings/settings.hpp"
#include "shell/content_policy.hpp"
#include "shell/embedded_files.hpp"
#include "shell/page_scripts.hpp"
#include "shell/startup.hpp"

namespace zelt::app {

namespace {

// Before anything else uses the data folder (the account service's store, the
// webview's profile): a second start on it hands over to the running one.
void claim_data_folder(const std::string& data_dir) {
    // Held until the process ends.
    static std::optional<InstanceLock> held;
    // The running one may be on its way out, its window just closed; its lock goes with it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        auto taken = InstanceLock::take(data_dir);
        if (!taken) {
            // Without the lock nothing keeps a second application off this store.
            std::cerr << "zelt: " << taken.error() << std::endl;
            std::exit(1);
        }
        if (*taken) {
            held = std::move(*taken);
            if (auto listening = listen_for_later_starts(data_dir, shell::present_main_window); !listening)
                std::cerr << "zelt: another start will not find this window: " << listening.error() << std::endl;
            return;
        }
        if (ask_running_to_present(data_dir)) {
            std::cerr << "zelt: ZELT is already running with the data folder " << data_dir
                      << "; its window is brought forward" << std::endl;
            std::exit(0);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::cerr << "zelt: ZELT is already running with the data folder " << data_dir << std::endl;
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

void run(const std::vector<std::string>& args) {
    using shell::fatal;
    auto line = shell::parse_command_line(args);
    if (!line) fatal("error while running the application: " + line.error());
    shell::open_display();

    // Assembly: settings, the dialog and opener plug-ins with their page scripts,
    // the setup step and the dispatcher (the bridge hands every request that is
    // not "plugin:" to the command table). The command line is the settings'
    // strongest source.
    const Environment& env = process_environment();
    const settings::Settings config = settings::load_reporting(env, "zelt", {.data_dir = line->data_dir});
    const std::string data_dir = settings::data_directory(config, env);
    if (auto made = make_private_directory(data_dir); !made) std::cerr << "zelt: " << made.error() << std::endl;
    claim_data_folder(data_dir);
    auto files = shell::AssetTable::from_blob(shell::embedded_blob());
    if (!files) fatal("the generated context failed during creation: " + files.error());

    auto built = shell::build_context_on_thread([&]() -> Result<shell::Context> {
        auto app = nlohmann::json::parse(shell::generated_app_config(), nullptr, false);
        auto capability = nlohmann::json::parse(shell::generated_capability(), nullptr, false);
        if (app.is_discarded() || capability.is_discarded()) return fail("the generated configuration is not JSON");
        return shell::build_context(app, capability, std::move(*files));
    });
    if (built.failure == shell::ContextFailure::thread)
        fatal("unable to create thread with 8MiB stack: " + built.message);
    if (built.failure == shell::ContextFailure::build)
        fatal("the generated context failed during creation: " + built.message);

    // With no hosted project configured, accounts and documents live in the
    // embedded service. It opens its store while the window and webview come
    // up; the page's settings name it, so the page loads once it is ready.
    std::future<std::unique_ptr<local_cloud::Server>> cloud_starting;
    if (config.interface_part.value("/hosted/mode"_json_pointer, std::string()) == "local") {
        local_cloud::Options o;
        o.data_dir = data_dir;
        o.port = config.local_cloud.port;
        o.allowed_origin = built.context->origin;
        o.project_id = config.interface_part.value("/hosted/web/projectId"_json_pointer, std::string());
        cloud_starting = std::async(std::launch::async, [o]() -> std::unique_ptr<local_cloud::Server> {
            auto started = local_cloud::Server::start(o);  // with the installation's own API key
            if (started) return std::move(*started);
            std::cerr << "zelt: the local account service did not start: " << started.error() << std::endl;
            return nullptr;
        });
    }
    // Lives as long as the process: run_shell never returns.
    std::unique_ptr<local_cloud::Server> cloud;

    shell::ShellOptions options;
    options.automation = line->automation;
    options.data_dir = data_dir;
    options.token = shell::new_bridge_token();
    if (line->automation)
        if (const char* file = std::getenv("ZELT_AUTOMATION_DIALOGS"); file && *file) options.dialog_script_file = file;
    options.before_load = [&config, &cloud, &cloud_starting, data_dir,
                           origin = built.context->origin](shell::ShellOptions& o) {
        std::optional<shell::LocalCloudEndpoint> cloud_endpoint;
        if (cloud_starting.valid()) cloud = cloud_starting.get();
        if (cloud)
            cloud_endpoint =
                shell::LocalCloudEndpoint{cloud->port(), cloud->api_key(), local_cloud::outbox_directory(data_dir)};
        const auto interface_config = shell::page_config(config.interface_part, cloud_endpoint);
        o.page_scripts = shell::page_scripts(origin, o.token, interface_config);
        o.content_policy = shell::content_security_policy(
            shell::page_connect_sources(interface_config, config.hosted_service.origins));
    };

    // Lives as long as the process: run_shell never returns.
    static const CommandTable commands = application_commands(config);
    shell::run_shell(std::move(*built.context), std::move(options), commands, std::make_shared<SharedState>());
}

void app_main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    run(args);
}

}  // namespace zelt::app

#include "app/startup.hpp"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "app/command_table.hpp"
#include "local_cloud/accounts/outbox.hpp"
#include "local_cloud/server.hpp"
#include "settings/settings.hpp"
#include "shell/content_policy.hpp"
#include "shell/embedded_files.hpp"
#include "shell/page_scripts.hpp"
#include "shell/startup.hpp"

namespace zelt::app {

void run(const std::vector<std::string>& args) {
    using shell::fatal;
    auto line = shell::parse_command_line(args);
    if (!line) fatal("error while running the application: " + line.error());
    // The data directory is a setting; the command line is its strongest source.
    if (line->data_dir) setenv("ZELT_DATA_DIR", line->data_dir->c_str(), 1);

    // Assembly: settings, the dialog and opener plug-ins with their page scripts,
    // the setup step and the dispatcher (the bridge hands every request that is
    // not "plugin:" to the command table).
    const settings::Settings& config = settings::current();
    const std::string data_dir = settings::data_directory(config, settings::process_environment());
    auto files = shell::AssetTable::from_blob(shell::embedded_blob());
    if (!files) fatal("the generated context failed during creation: " + files.error());

    auto built = shell::build_context_on_thread([&]() -> Result<shell::Context> {
        auto app = nlohmann::json::parse(shell::generated_app_config(), nullptr, false);
        auto capability = nlohmann::json::parse(shell::generated_capability(), nullptr, false);
        if (app.is_discarded() || capability.is_discarded()) return fail("the generated configuration is not JSON");
        return shell::build_context(app, capability, std::move(*files));
    });
    if (built.failure == shell::ContextFailure::thread) fatal("unable to create thread with 8MiB stack: " + built.message);
    if (built.failure == shell::ContextFailure::build)
        fatal("the generated context failed during creation: " + built.message);

    // With no hosted project configured, accounts and documents live in the embedded service.
    std::optional<shell::LocalCloudEndpoint> cloud_endpoint;
    std::unique_ptr<local_cloud::Server> cloud;
    if (config.interface_part.value("/hosted/mode"_json_pointer, std::string()) == "local") {
        local_cloud::Options o;
        o.data_dir = data_dir;
        o.port = config.local_cloud.port;
        o.allowed_origin = built.context->origin;
        o.project_id = config.interface_part.value("/hosted/web/projectId"_json_pointer, std::string());
        auto started = local_cloud::Server::start(o);  // with the installation's own API key
        if (started) {
            cloud = std::move(*started);
            cloud_endpoint = shell::LocalCloudEndpoint{cloud->port(), cloud->api_key(),
                                                        local_cloud::outbox_directory(data_dir)};
        } else {
            std::cerr << "zelt: the local account service did not start: " << started.error() << std::endl;
        }
    }

    shell::ShellOptions options;
    options.automation = line->automation;
    options.data_dir = data_dir;
    options.token = shell::new_bridge_token();
    const auto interface_config = shell::page_config(config.interface_part, cloud_endpoint);
    options.page_scripts = shell::page_scripts(built.context->origin, options.token, interface_config);
    options.content_policy = shell::content_security_policy(
        shell::page_connect_sources(interface_config, config.hosted_service.origins));
    if (line->automation)
        if (const char* file = std::getenv("ZELT_AUTOMATION_DIALOGS"); file && *file) options.dialog_script_file = file;

    shell::run_shell(std::move(*built.context), std::move(options), application_commands(),
                     std::make_shared<SharedState>());
}

void app_main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    run(args);
}

}  // namespace zelt::app

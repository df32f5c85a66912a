// zelt-local-cloud: the embedded account and document service on its own, for
// tests and development. Prints its address, then serves until SIGINT/SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "local_cloud/server.hpp"
#include "settings/settings.hpp"

namespace {

// Prints the accepted options to stderr and returns 2, the exit status for bad arguments.
int usage() {
    std::fputs("usage: zelt-local-cloud [--port N] [--data DIR] [--project ID] [--origin ORIGIN] [--api-key KEY]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zelt;
    const Environment& env = process_environment();
    // Settings give the defaults, and command-line options parsed below override them.
    const auto settings = settings::load_reporting(env, "zelt-local-cloud");
    local_cloud::Options options;
    options.port = settings.local_cloud.port;
    options.data_dir = settings::data_directory(settings, env);
    const auto& web = settings.interface_part.value("/hosted/web"_json_pointer, nlohmann::json::object());
    // projectId comes from the /hosted/web object of the interface settings; a missing object or
    // key leaves it empty.
    options.project_id = web.value("projectId", "");

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Every option takes a value, so an option in last place is a usage error.
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            // Rejects trailing text and out-of-range numbers: 8080x and 70000 both fail.
            if (*end != '\0' || port < 0 || port > 65535) return usage();
            options.port = static_cast<std::uint16_t>(port);
        } else if (arg == "--data") {
            options.data_dir = value;
        } else if (arg == "--project") {
            options.project_id = value;
        } else if (arg == "--origin") {
            options.allowed_origin = value;
        } else if (arg == "--api-key") {
            // For tests; without it the installation's own key (cloud-api.key) applies.
            if (value.empty() || value.find(':') != std::string::npos) return usage();
            options.api_key = value;
        } else {
            return usage();
        }
    }

    // SIGINT and SIGTERM are blocked in every thread and taken synchronously by sigwait below, so
    // no handler runs and main returns normally.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts

    auto server = local_cloud::Server::start(options);
    if (!server) {
        std::fprintf(stderr, "zelt-local-cloud: %s\n", server.error().c_str());
        return 1;
    }
    // Prints the port the server reports, then flushes, because stdout to a pipe is block-buffered
    // and a reader would otherwise wait.
    std::printf("zelt-local-cloud listening on http://127.0.0.1:%u\n", static_cast<unsigned>((*server)->port()));
    std::fflush(stdout);
    int received = 0;
    // Blocks until SIGINT or SIGTERM; returning from main then destroys the server.
    sigwait(&signals, &received);
    return 0;
}

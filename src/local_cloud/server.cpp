#include "local_cloud/server.hpp"

#include <algorithm>
#include <csignal>

#include <malloc.h>

#include "local_cloud/http/http_transport.hpp"
#include "local_cloud/service.hpp"

namespace zelt::local_cloud {

struct Server::Impl {
    std::unique_ptr<Service> service;
    std::unique_ptr<HttpTransport> http;  // after the service, so it stops first
};

Server::Server(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Server::~Server() {
    if (m_impl) m_impl->http.reset();
}

std::uint16_t Server::port() const { return m_impl->http->port(); }

const std::string& Server::api_key() const { return m_impl->service->config().api_key; }

Result<std::unique_ptr<Server>> Server::start(const Options& options) { return start(options, Tuning{}); }

Result<std::unique_ptr<Server>> Server::start(const Options& options, const Tuning& tuning) {
    ServiceConfig config;
    config.data_dir = options.data_dir;
    config.project_id = options.project_id;
    config.allowed_origin = options.allowed_origin;
    config.api_key = options.api_key;
    config.accounts.sign_in = tuning.sign_in;
    config.accounts.max_reset_mails = tuning.max_reset_mails;
    config.accounts.reset_mail_window_ms = tuning.reset_mail_window_ms;
    config.accounts.password_cost.time_cost = tuning.password_time_cost;
    config.accounts.password_cost.memory_kib = tuning.password_memory_kib;
    config.accounts.max_concurrent_hashes = tuning.max_concurrent_hashes;
    auto service = Service::open(std::move(config));
    if (!service) return std::move(service).take_error();

    auto impl = std::make_unique<Impl>();
    impl->service = std::move(*service);
    Service& svc = *impl->service;
    const std::size_t cap = svc.config().max_body_bytes;

    TransportLimits limits;
    limits.request_timeout_ms = tuning.request_timeout_ms;
    limits.write_timeout_ms = tuning.write_timeout_ms;
    limits.keep_alive_ms = tuning.keep_alive_ms;
    limits.body_bytes = cap;
    // Chunk framing may double a body's bytes; anything more is not a client of ours.
    limits.request_bytes = 2 * cap + 64 * 1024;
    limits.connections_per_client = tuning.connections_per_client;
    limits.owner_share = tuning.owner_share;
    limits.threads = std::max<std::size_t>(tuning.worker_threads, 2);
    TransportHandlers handlers;
    handlers.serve = [&svc](HttpRequest&& request) { return svc.handle(request); };
    // Answers made before the service sees the request, in the protocol's
    // shape and readable by the page.
    handlers.refuse = [&svc](int status, const std::string& message) {
        HttpReply reply = rpc_error(status, message);
        reply.headers.emplace_back("Access-Control-Allow-Origin", svc.config().allowed_origin);
        return reply;
    };
    // Bodies, answers and stored documents run to megabytes: kept out of the
    // allocator's arenas, their memory goes back to the system when freed,
    // rather than each worker's arena keeping its peak.
    (void)::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // The service's earlier HTTP library ignored SIGPIPE for the whole process,
    // and the application's other writers (child pipes, clients) rely on it.
    std::signal(SIGPIPE, SIG_IGN);
    auto http = HttpTransport::listen(options.port, std::move(limits), std::move(handlers));
    if (!http) return std::move(http).take_error();
    impl->http = std::move(*http);
    svc.set_public_base("http://127.0.0.1:" + std::to_string(impl->http->port()));
    impl->http->serve();
    return std::make_unique<Server>(std::move(impl));
}

}  // namespace zelt::local_cloud

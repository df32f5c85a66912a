#include "local_cloud/server.hpp"

#include <httplib.h>

#include <thread>

#include "local_cloud/service.hpp"

namespace zelt::local_cloud {

struct Server::Impl {
    std::unique_ptr<Service> service;
    httplib::Server http;
    std::thread loop;
    std::uint16_t port = 0;
};

namespace {

HttpRequest to_request(const httplib::Request& req) {
    HttpRequest out;
    out.method = req.method;
    out.path = req.path;
    for (const auto& [name, value] : req.params) out.query.emplace(name, value);
    out.body = req.body;
    out.authorization = req.get_header_value("Authorization");
    out.origin = req.get_header_value("Origin");
    return out;
}

void to_response(const HttpReply& reply, httplib::Response& res) {
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (!reply.content_type.empty()) res.set_content(reply.body, reply.content_type);
}

}  // namespace

Server::Server(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Server::~Server() {
    if (!m_impl) return;
    m_impl->http.stop();
    if (m_impl->loop.joinable()) m_impl->loop.join();
}

std::uint16_t Server::port() const { return m_impl->port; }

Result<std::unique_ptr<Server>> Server::start(const Options& options) { return start(options, Tuning{}); }

Result<std::unique_ptr<Server>> Server::start(const Options& options, const Tuning& tuning) {
    ServiceConfig config;
    config.data_dir = options.data_dir;
    config.project_id = options.project_id;
    config.allowed_origin = options.allowed_origin;
    config.accounts.max_failed_sign_ins = tuning.max_failed_sign_ins;
    config.accounts.failure_window_ms = tuning.failure_window_ms;
    config.accounts.password_cost.time_cost = tuning.password_time_cost;
    config.accounts.password_cost.memory_kib = tuning.password_memory_kib;
    auto service = Service::open(std::move(config));
    if (!service) return std::move(service).take_error();

    auto impl = std::make_unique<Impl>();
    impl->service = std::move(*service);
    Service& svc = *impl->service;
    auto& http = impl->http;

    const std::size_t threads = std::max<std::size_t>(tuning.worker_threads, 2);
    http.new_task_queue = [threads] { return std::make_unique<httplib::ThreadPool>(threads).release(); };
    // Slightly above the service's own cap, so the service answers in its own shape.
    http.set_payload_max_length(svc.config().max_body_bytes + 1);
    http.set_keep_alive_timeout(2);  // stopping waits for idle connections this long
    // The library closes a connection after 5 requests by default, so a busy
    // client keeps reconnecting into its short accept queue.
    http.set_keep_alive_max_count(100);
    http.set_read_timeout(10);
    http.set_write_timeout(10);
    // Without it a keep-alive client waits out Nagle and the delayed ACK on
    // every small answer.
    http.set_tcp_nodelay(true);

    const auto serve = [&svc](const httplib::Request& req, httplib::Response& res) {
        to_response(svc.handle(to_request(req)), res);
    };
    http.Get(".*", serve);
    http.Post(".*", serve);
    http.Patch(".*", serve);
    http.Delete(".*", serve);
    http.Options(".*", serve);
    // Replies the library makes itself (oversized or malformed requests) get
    // the protocol's error body and the cross-origin header too.
    http.set_error_handler([&svc](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        HttpReply reply = rpc_error(res.status, res.status == 413 ? "Request payload size exceeds the limit."
                                                                  : "The request could not be read.");
        reply.headers.emplace_back("Access-Control-Allow-Origin", svc.config().allowed_origin);
        to_response(reply, res);
    });

    const int port = options.port == 0 ? http.bind_to_any_port("127.0.0.1") : options.port;
    if (options.port != 0 && !http.bind_to_port("127.0.0.1", port))
        return fail("cannot listen on 127.0.0.1:" + std::to_string(options.port));
    if (port <= 0) return fail("cannot listen on a loopback port");
    impl->port = static_cast<std::uint16_t>(port);
    svc.set_public_base("http://127.0.0.1:" + std::to_string(port));
    impl->loop = std::thread([&http] { http.listen_after_bind(); });
    return std::make_unique<Server>(std::move(impl));
}

}  // namespace zelt::local_cloud

#include "local_cloud/server.hpp"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

#include "local_cloud/http_transport.hpp"
#include "local_cloud/service.hpp"

namespace zelt::local_cloud {

struct Server::Impl {
    std::unique_ptr<Service> service;
    std::unique_ptr<GuardedHttpServer> http;
    std::thread loop;
    std::atomic<bool> loop_ended{false};
    std::uint16_t port = 0;
};

namespace {

constexpr const char* k_unreadable = "The request could not be read.";
constexpr const char* k_too_large = "Request payload size exceeds the limit.";

HttpRequest to_request(const httplib::Request& req, std::string body) {
    HttpRequest out;
    out.method = req.method;
    out.path = req.path;
    for (const auto& [name, value] : req.params) out.query.emplace(name, value);
    out.body = std::move(body);
    out.authorization = req.get_header_value("Authorization");
    out.origin = req.get_header_value("Origin");
    out.locale = req.get_header_value("X-Firebase-Locale");
    return out;
}

void to_response(const HttpReply& reply, httplib::Response& res) {
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (!reply.content_type.empty()) res.set_content(reply.body, reply.content_type);
}

// An answer made before the service sees the request, in the protocol's shape
// and readable by the page.
HttpReply refusal(const Service& svc, int status, const std::string& message) {
    HttpReply reply = rpc_error(status, message);
    reply.headers.emplace_back("Access-Control-Allow-Origin", svc.config().allowed_origin);
    return reply;
}

std::string raw_reply(const HttpReply& reply, const char* reason) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    out += "Content-Type: " + reply.content_type + "\r\nContent-Length: " + std::to_string(reply.body.size()) +
           "\r\nConnection: close\r\n\r\n" + reply.body;
    return out;
}

bool all_digits(const std::string& text) {
    return !text.empty() && text.size() <= 19 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Decides from the head alone whether a body may be read: only POST and PATCH
// carry one, of a known length or chunked, never compressed, within the cap.
// Anything else is answered at once and the connection ends.
std::optional<HttpReply> check_head(const Service& svc, const httplib::Request& req) {
    const std::size_t cap = svc.config().max_body_bytes;
    const auto lengths = req.get_header_value_count("Content-Length");
    const auto encodings = req.get_header_value_count("Transfer-Encoding");
    if (lengths > 1 || encodings > 1 || (lengths == 1 && encodings == 1)) return refusal(svc, 400, k_unreadable);
    if (encodings == 1 && !equals_ignoring_case(req.get_header_value("Transfer-Encoding"), "chunked"))
        return refusal(svc, 501, "Transfer-Encoding " + req.get_header_value("Transfer-Encoding") + " is not supported.");
    std::uint64_t length = 0;
    if (lengths == 1) {
        const std::string text = req.get_header_value("Content-Length");
        if (!all_digits(text)) return refusal(svc, 400, k_unreadable);
        length = std::stoull(text);
        if (length > cap) return refusal(svc, 413, k_too_large);
    }
    if (req.has_header("Content-Encoding") && !equals_ignoring_case(req.get_header_value("Content-Encoding"), "identity"))
        return refusal(svc, 415, "Content-Encoding " + req.get_header_value("Content-Encoding") + " is not supported.");
    const bool has_body = encodings == 1 || length > 0;
    if (has_body && req.method != "POST" && req.method != "PATCH") return refusal(svc, 400, k_unreadable);
    if (has_body && req.is_multipart_form_data()) return refusal(svc, 415, "Multipart bodies are not supported.");
    return std::nullopt;
}

}  // namespace

Server::Server(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Server::~Server() {
    if (!m_impl) return;
    m_impl->http->stop();
    if (m_impl->loop.joinable()) m_impl->loop.join();
}

std::uint16_t Server::port() const { return m_impl->port; }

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
    // Chunk framing may double a body's bytes; anything more is not a client of ours.
    limits.request_bytes = 2 * cap + 64 * 1024;
    limits.connections_per_client = tuning.connections_per_client;
    limits.busy_reply = raw_reply(refusal(svc, 503, "Too many connections from this user."), "Service Unavailable");
    impl->http = std::make_unique<GuardedHttpServer>(std::move(limits));
    auto& http = *impl->http;

    const std::size_t threads = std::max<std::size_t>(tuning.worker_threads, 2);
    http.new_task_queue = [threads] { return std::make_unique<httplib::ThreadPool>(threads).release(); };
    http.set_payload_max_length(cap);
    // The library closes a connection after 5 requests by default, so a busy
    // client keeps reconnecting into its short accept queue.
    http.set_keep_alive_max_count(100);
    // Without it a keep-alive client waits out Nagle and the delayed ACK on
    // every small answer (accepted sockets inherit it from the listener).
    http.set_tcp_nodelay(true);

    http.set_pre_routing_handler([&svc](const httplib::Request& req, httplib::Response& res) {
        auto refused = check_head(svc, req);
        if (!refused) return httplib::Server::HandlerResponse::Unhandled;
        GuardedHttpServer::close_after_reply();
        to_response(*refused, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    const auto serve = [&svc](const httplib::Request& req, httplib::Response& res) {
        to_response(svc.handle(to_request(req, {})), res);
    };
    // The body is taken piece by piece and given up the moment it passes the cap.
    const auto serve_with_body = [&svc, cap](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader& read) {
        std::string body;
        bool too_large = false;
        const bool sent = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
        const bool complete = !sent || read([&](const char* data, std::size_t size) {
            if (size > cap - body.size()) {
                too_large = true;
                return false;
            }
            body.append(data, size);
            return true;
        });
        if (!complete) {
            GuardedHttpServer::close_after_reply();
            to_response(refusal(svc, too_large ? 413 : 400, too_large ? k_too_large : k_unreadable), res);
            return;
        }
        to_response(svc.handle(to_request(req, std::move(body))), res);
    };
    http.Get(".*", serve);
    http.Post(".*", serve_with_body);
    http.Patch(".*", serve_with_body);
    http.Delete(".*", serve);
    http.Options(".*", serve);
    // Replies the library makes itself (malformed requests) get the
    // protocol's error body and the cross-origin header too.
    http.set_error_handler([&svc](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        to_response(refusal(svc, res.status, res.status == 413 ? k_too_large : k_unreadable), res);
    });

    const int port = options.port == 0 ? http.bind_to_any_port("127.0.0.1") : options.port;
    if (options.port != 0 && !http.bind_to_port("127.0.0.1", port))
        return fail("cannot listen on 127.0.0.1:" + std::to_string(options.port));
    if (port <= 0) return fail("cannot listen on a loopback port");
    impl->port = static_cast<std::uint16_t>(port);
    svc.set_public_base("http://127.0.0.1:" + std::to_string(port));
    std::atomic<bool>& ended = impl->loop_ended;
    impl->loop = std::thread([&http, &ended] {
        http.listen_after_bind();
        ended = true;
    });
    // Until the loop runs, stopping would be a no-op and the join would hang.
    while (!http.is_running() && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ended) return fail("cannot serve on 127.0.0.1:" + std::to_string(port));
    return std::make_unique<Server>(std::move(impl));
}

}  // namespace zelt::local_cloud

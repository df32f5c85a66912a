#pragma once
// The HTTP server under the service: Boost.Beast's parser and serializer over
// connections this unit owns, one worker thread per connection (handlers may
// block on the store or a password hash). Each request must arrive whole
// within its time limit and byte budget however slowly it trickles in; a body
// that cannot be bounded is refused from the head; a client (a local user)
// holds only so many connections, and so workers, at once, and clients other
// than the owner together leave the owner's share free; a refusal that
// leaves a body unread ends the connection; each answer leaves in one write.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "lib/result.hpp"
#include "local_cloud/http/http.hpp"

namespace zelt::local_cloud {

struct TransportLimits {
    std::int64_t request_timeout_ms = 10 * 1000;  // from a request's first byte to its last
    std::int64_t write_timeout_ms = 10 * 1000;
    std::int64_t keep_alive_ms = 2 * 1000;
    std::size_t body_bytes = 4 * 1024 * 1024;
    std::size_t head_bytes = 64 * 1024;
    std::size_t request_bytes = 8 * 1024 * 1024 + 64 * 1024;  // head, body and framing of one request
    // Past this many a connection ends whenever every worker is busy, so
    // connections waiting for one get it; reconnecting costs a busy client
    // far more than an answer, so the share is set for a long-lived client.
    std::size_t requests_per_connection = 1000;
    std::size_t connections_per_client = 16;
    // Workers no user but the owner (the user this process runs as) can
    // take: other users together hold at most threads - owner_share.
    std::size_t owner_share = 16;
    std::size_t threads = 48;
};

// Who holds the workers: one connection is one worker.
struct WorkerAccounting {
    std::size_t idle = 0;                     // waiting for a connection
    std::map<std::string, std::size_t> held;  // connections by client ("uid:N")
};

struct TransportHandlers {
    std::function<HttpReply(HttpRequest&&)> serve;
    // An answer the transport makes itself (unreadable, too large, busy).
    std::function<HttpReply(int status, const std::string& message)> refuse;
};

class HttpTransport {
public:
    // Listens on 127.0.0.1:port (0: a free port) without serving yet.
    static Result<std::unique_ptr<HttpTransport>> listen(std::uint16_t port, TransportLimits limits,
                                                         TransportHandlers handlers);
    std::uint16_t port() const;
    void serve();
    WorkerAccounting accounting() const;
    // Stops within a wait slice: handlers already running finish, open connections are dropped.
    ~HttpTransport();

    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    struct Impl;
    explicit HttpTransport(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zelt::local_cloud

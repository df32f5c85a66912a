#pragma once
// The HTTP server under the service: cpp-httplib's request parsing and
// routing, over connections this unit owns. Each request must arrive whole
// within its time limit and byte budget however slowly it trickles in; a
// client (a local user) holds only so many connections at once; and a
// refusal that leaves a body unread ends the connection.
#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "local_cloud/client_identity.hpp"

namespace zelt::local_cloud {

struct TransportLimits {
    std::int64_t request_timeout_ms = 10 * 1000;
    std::int64_t write_timeout_ms = 10 * 1000;
    std::int64_t keep_alive_ms = 2 * 1000;
    std::size_t request_bytes = 8 * 1024 * 1024 + 64 * 1024;  // head, body and framing of one request
    std::size_t connections_per_client = 16;
    std::string busy_reply;  // the whole answer sent to a client over its share
};

class GuardedHttpServer final : public httplib::Server {
public:
    explicit GuardedHttpServer(TransportLimits limits) : m_limits(std::move(limits)), m_gate(m_limits.connections_per_client) {}

    // Called by a handler on its own thread: close the connection after this
    // answer, since what is left of the request was not read.
    static void close_after_reply();

private:
    bool process_and_close_socket(socket_t sock) override;
    bool wait_for_request(int sock) const;
    void linger(int sock) const;
    bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

    TransportLimits m_limits;
    ConnectionGate m_gate;
};

}  // namespace zelt::local_cloud

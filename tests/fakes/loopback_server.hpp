#pragma once
// An HTTP server on 127.0.0.1 with a port the system picks, serving from its
// own threads until destroyed.
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

namespace zelt::fakes {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Register routes before start.
    httplib::Server& http() { return *m_server; }
    // Binds (port 0: any free port) and starts serving; throws on failure.
    void start(int port = 0);
    void stop();

    int port() const noexcept { return m_port; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
};

}  // namespace zelt::fakes

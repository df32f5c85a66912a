#pragma once
// Who is on the other end of a loopback connection. Every local user connects
// from 127.0.0.1, so the address tells nobody apart; the kernel knows which
// user owns the peer's socket, and that user is the client.
#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "lib/unique_fd.hpp"

namespace zelt::local_cloud {

// Asks the kernel's socket diagnostics which user owns a peer's socket. The
// netlink socket stays open between questions, so each costs one exchange;
// one asker per thread.
class PeerOwners {
public:
    // The owner of the TCP socket at `peer` connected to ours at `local`, when
    // both ends are on this machine and the kernel answers.
    std::optional<uid_t> owner(const sockaddr_in& local, const sockaddr_in& peer);
    // "uid:N", else "addr:A" for a peer whose owner is unknown.
    std::string client(const sockaddr_in& local, const sockaddr_in& peer);

private:
    UniqueFd m_diag;
    std::uint32_t m_sequence = 0;
};

// Bounds the connections one client holds at once, so no client can occupy
// every worker of the service, and those of every client but the owner
// together, so however many other users there are, the owner's share of the
// workers stays free for it.
class ConnectionGate {
public:
    explicit ConnectionGate(std::size_t per_client, std::size_t others_in_all = SIZE_MAX, std::string owner = {})
        : m_per_client(per_client), m_others_in_all(others_in_all), m_owner(std::move(owner)) {}

    class Ticket {
    public:
        Ticket() = default;
        Ticket(ConnectionGate* gate, std::string client) : m_gate(gate), m_client(std::move(client)) {}
        Ticket(Ticket&& other) noexcept
            : m_gate(std::exchange(other.m_gate, nullptr)), m_client(std::move(other.m_client)) {}
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket() {
            if (m_gate) m_gate->leave(m_client);
        }
        explicit operator bool() const { return m_gate != nullptr; }

    private:
        ConnectionGate* m_gate = nullptr;
        std::string m_client;
    };

    // An empty ticket when the client already holds its share, or when it is
    // not the owner and the other clients hold all theirs.
    Ticket enter(const std::string& client);
    // The connections each client holds now.
    std::map<std::string, std::size_t> held() const;

private:
    void leave(const std::string& client);

    std::size_t m_per_client;
    std::size_t m_others_in_all;
    std::string m_owner;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::size_t> m_open;
    std::size_t m_others_open = 0;
};

}  // namespace zelt::local_cloud

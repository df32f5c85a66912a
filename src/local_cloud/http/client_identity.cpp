/*
 * Names the client behind a connection and caps open connections. PeerOwners keeps one netlink
 * socket-diagnostics socket across calls and asks it which user owns the peer end of an IPv4
 * connection. Each query carries a new sequence number, so answers to earlier queries are skipped.
 * client gives "uid:N" when an owner is found, else "addr:" followed by the peer's address.
 * ConnectionGate counts open connections per name under a mutex: each client has its own cap, and
 * all clients but m_owner also share one total cap.
 */
#include "local_cloud/http/client_identity.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>

namespace zelt::local_cloud {

namespace {

// How long recv waits for the kernel's answer before the query gives up.
constexpr suseconds_t k_answer_wait_us = 200 * 1000;

bool same_connection(const inet_diag_sockid& id, const sockaddr_in& local, const sockaddr_in& peer) {
    return id.idiag_sport == peer.sin_port && id.idiag_dport == local.sin_port &&
           id.idiag_src[0] == peer.sin_addr.s_addr && id.idiag_dst[0] == local.sin_addr.s_addr;
}

}  // namespace

std::optional<uid_t> PeerOwners::owner(const sockaddr_in& local, const sockaddr_in& peer) {
    if (local.sin_family != AF_INET || peer.sin_family != AF_INET) return std::nullopt;
    if (!m_diag.valid()) {
        m_diag = UniqueFd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
        if (!m_diag.valid()) return std::nullopt;
        // Set once, when the socket is made, so that recv returns an error after 200 ms instead of
        // blocking.
        const timeval wait{0, k_answer_wait_us};
        (void)::setsockopt(m_diag.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.header.nlmsg_seq = ++m_sequence;
    query.request.sdiag_family = AF_INET;
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0u;
    // The peer's own socket: it sends from the peer's address to ours.
    query.request.id.idiag_sport = peer.sin_port;
    query.request.id.idiag_dport = local.sin_port;
    query.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    query.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    alignas(nlmsghdr) std::array<char, 8192> buffer;  // only what recv fills is read
    ssize_t got = -1;
    if (::sendto(m_diag.get(), &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof query))
        got = ::recv(m_diag.get(), buffer.data(), buffer.size(), 0);
    if (got <= 0) {
        m_diag.reset();  // an answer that comes late must not be taken for the next one's
        return std::nullopt;
    }

    auto remaining = static_cast<unsigned int>(got);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, remaining); h = NLMSG_NEXT(h, remaining)) {
        // Messages left over from an earlier query carry an older sequence number and are passed
        // over.
        if (h->nlmsg_seq != m_sequence) continue;
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // an error or the end
        if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
        inet_diag_msg answer{};
        std::memcpy(&answer, NLMSG_DATA(h), sizeof answer);
        // The answer must name exactly the asked connection, with the same four ends as the query.
        if (same_connection(answer.id, local, peer)) return static_cast<uid_t>(answer.idiag_uid);
    }
    return std::nullopt;
}

std::string PeerOwners::client(const sockaddr_in& local, const sockaddr_in& peer) {
    if (const auto uid = owner(local, peer)) return "uid:" + std::to_string(*uid);
    char text[INET_ADDRSTRLEN] = "?";
    // Only IPv4 peers get address text; any other family is named "addr:?".
    if (peer.sin_family == AF_INET) ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return std::string("addr:") + text;
}

ConnectionGate::Ticket ConnectionGate::enter(const std::string& client) {
    std::lock_guard lock(m_mutex);
    const bool other = client != m_owner;
    // Clients other than the owner are refused once their total reaches m_others_in_all, before
    // their own count is looked at; the owner is held only to its per-client cap.
    if (other && m_others_open >= m_others_in_all) return {};
    auto& open = m_open[client];
    if (open >= m_per_client) {
        // With a per-client cap of 0, the entry that operator[] just made is removed, so a refusal
        // leaves nothing behind.
        if (open == 0) m_open.erase(client);
        return {};
    }
    ++open;
    if (other) ++m_others_open;
    return Ticket(this, client);
}

void ConnectionGate::leave(const std::string& client) {
    std::lock_guard lock(m_mutex);
    const auto it = m_open.find(client);
    if (it == m_open.end()) return;
    // Mirrors enter: only non-owner clients were counted in m_others_open.
    if (client != m_owner) --m_others_open;
    if (--it->second == 0) m_open.erase(it);
}

// Returns a copy of the per-client counts, taken under the lock and sorted by client name.
std::map<std::string, std::size_t> ConnectionGate::held() const {
    std::lock_guard lock(m_mutex);
    return {m_open.begin(), m_open.end()};
}

}  // namespace zelt::local_cloud

/*
 * Names the client behind a TCP connection so that connections can be counted per client.
 * loopback_peer_uid asks the kernel's socket diagnostics, over netlink, which user owns the far
 * socket of an IPv4 connection. client_of turns that into "uid:N", or falls back to "addr:"
 * followed by the peer's address. ConnectionGate counts open connections per name under a mutex
 * and refuses a client past its per-client limit.
 */
#include "local_cloud/client_identity.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cstring>

#include "lib/unique_fd.hpp"

namespace zelt::local_cloud {

std::optional<uid_t> loopback_peer_uid(int fd) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET)
        return std::nullopt;
    len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET)
        return std::nullopt;

    UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag.valid()) return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = AF_INET;
    query.request.sdiag_protocol = IPPROTO_TCP;
    // Every TCP state is asked for; the exact four ends set below pick out the one socket.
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
    if (::sendto(diag.get(), &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof query))
        return std::nullopt;

    pollfd ready{diag.get(), POLLIN, 0};
    // Waits at most 200 ms for the kernel's answer before giving up on a user name.
    if (::poll(&ready, 1, 200) != 1) return std::nullopt;
    alignas(nlmsghdr) std::array<char, 8192> buffer{};
    const ssize_t got = ::recv(diag.get(), buffer.data(), buffer.size(), 0);
    if (got <= 0) return std::nullopt;

    auto remaining = static_cast<unsigned int>(got);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, remaining); h = NLMSG_NEXT(h, remaining)) {
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // an error or the end
        if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
        inet_diag_msg answer{};
        // The message is copied out rather than read in place, so its fields need no particular
        // alignment in the buffer.
        std::memcpy(&answer, NLMSG_DATA(h), sizeof answer);
        // Only a reply whose four ends match the asked connection exactly is taken as its owner.
        if (answer.id.idiag_sport == peer.sin_port && answer.id.idiag_dport == local.sin_port &&
            answer.id.idiag_src[0] == peer.sin_addr.s_addr && answer.id.idiag_dst[0] == local.sin_addr.s_addr)
            return static_cast<uid_t>(answer.idiag_uid);
    }
    return std::nullopt;
}

std::string client_of(int fd) {
    // A peer whose owner is found is named by user, so connections from one local user count
    // together whatever their ports.
    if (const auto uid = loopback_peer_uid(fd)) return "uid:" + std::to_string(*uid);
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    // When getpeername fails, or the family is neither IPv4 nor IPv6, the name is "addr:?".
    char text[INET6_ADDRSTRLEN] = "?";
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
        if (peer.ss_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
        else if (peer.ss_family == AF_INET6)
            ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
    }
    return std::string("addr:") + text;
}

ConnectionGate::Ticket ConnectionGate::enter(const std::string& client) {
    std::lock_guard lock(m_mutex);
    auto& open = m_open[client];
    if (open >= m_per_client) {
        // With a per-client limit of 0, the entry that operator[] just made is removed again, so a
        // refused client leaves nothing in the map.
        if (open == 0) m_open.erase(client);
        return {};
    }
    ++open;
    return Ticket(this, client);
}

void ConnectionGate::leave(const std::string& client) {
    std::lock_guard lock(m_mutex);
    const auto it = m_open.find(client);
    if (it == m_open.end()) return;
    // A client is forgotten once its last connection leaves, so the map holds only clients with
    // something open.
    if (--it->second == 0) m_open.erase(it);
}

}  // namespace zelt::local_cloud

#include "app/instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <thread>

#include "lib/os_error.hpp"

namespace zelt::app {
namespace {

constexpr const char* k_lock_name = "instance.lock";
constexpr const char* k_socket_name = "instance.sock";
constexpr std::string_view k_request = "present\n";
constexpr std::string_view k_answer = "ok\n";
// How long either side waits for the other's few bytes.
constexpr auto k_listener_patience = std::chrono::milliseconds(1000);
constexpr auto k_asker_patience = std::chrono::milliseconds(2000);

std::string errno_text(const std::string& what) { return what + ": " + os_error_text(errno); }

Result<UniqueFd> open_folder(const std::string& data_dir) {
    UniqueFd dir(::open(data_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return fail(errno_text("cannot open the data folder " + data_dir));
    return dir;
}

// A socket's path is limited to about a hundred bytes; the folder's own
// descriptor names it in a few, however deep the folder lies.
sockaddr_un socket_address(int dir) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/proc/self/fd/" + std::to_string(dir) + "/" + k_socket_name;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool same_user(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

// Reads up to a line of at most limit bytes before the deadline; none on
// anything else (a longer line, the peer gone, time up).
std::optional<std::string> read_line(int socket, std::size_t limit, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    char buffer[16];
    while (line.size() < limit) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{socket, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return std::nullopt;
        const std::size_t room = std::min(sizeof buffer, limit - line.size());
        const ssize_t got = ::recv(socket, buffer, room, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return std::nullopt;
        line.append(buffer, static_cast<std::size_t>(got));
        if (line.back() == '\n') return line;
    }
    return std::nullopt;
}

// Moves a folder that is not empty out of the way instead of deleting what
// it holds: to "<name>.moved-XXXXXX" beside it.
Status move_aside(int dir, const char* name, const std::string& data_dir) {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string aside = std::string(name) + ".moved-";
        for (int i = 0; i < 6; ++i) aside += letters[random() % letters.size()];
        if (::renameat2(dir, name, dir, aside.c_str(), RENAME_NOREPLACE) == 0) {
            std::cerr << "zelt: moved the folder " << data_dir << "/" << name << " to " << data_dir << "/" << aside
                      << std::endl;
            return ok_status();
        }
        if (errno == ENOENT) return ok_status();
        if (errno != EEXIST) break;
    }
    return fail(errno_text("cannot move the folder " + data_dir + "/" + name + " out of the way"));
}

enum class Entry { lock, socket };

// Clears what is at name in the data folder. At the lock, a regular file
// stays, and what is not the user's own is left and is an error; at the
// socket (cleared only by the lock's holder), anything goes. Starts clearing
// the lock take turns on the folder, so none removes the lock file another
// has just made in its place.
Status clear_entry(int dir, const char* name, const std::string& data_dir, Entry kind) {
    const std::string path = data_dir + "/" + name;
    UniqueFd turns(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!turns.valid()) return fail(errno_text("cannot open the data folder " + data_dir));
    while (::flock(turns.get(), LOCK_EX) != 0)
        if (errno != EINTR) return fail(errno_text("cannot lock the data folder " + data_dir));
    struct stat entry {};
    if (::fstatat(dir, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return ok_status();
        return fail(errno_text("cannot look at " + path));
    }
    if (kind == Entry::lock && S_ISREG(entry.st_mode)) return ok_status();
    if (kind == Entry::lock && entry.st_uid != ::geteuid())
        return fail(path + " is not a regular file and belongs to another user; remove it to start ZELT");
    if (!S_ISDIR(entry.st_mode)) {
        if (::unlinkat(dir, name, 0) == 0 || errno == ENOENT) return ok_status();
        return fail(errno_text("cannot remove " + path));
    }
    if (::unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return ok_status();
    if (errno == ENOTEMPTY || errno == EEXIST) return move_aside(dir, name, data_dir);
    return fail(errno_text("cannot remove the folder " + path));
}

void send_all(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void answer_one(int connection, const std::function<void()>& present) {
    if (!same_user(connection)) return;
    auto line = read_line(connection, k_request.size(), std::chrono::steady_clock::now() + k_listener_patience);
    if (!line || *line != k_request) return;
    present();
    send_all(connection, k_answer);
}

void serve(int listener, const std::function<void()>& present) {
    for (;;) {
        UniqueFd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.valid()) {
            answer_one(connection.get(), present);
        } else if (errno != EINTR && errno != ECONNABORTED) {
            // Out of descriptors, say: wait rather than spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

}  // namespace

Result<std::optional<InstanceLock>> InstanceLock::take(const std::string& data_dir) {
    ZELT_TRY(dir, open_folder(data_dir));
    const std::string where = " in " + data_dir;
    // A few rounds at most: another start may be clearing the same entry.
    for (int round = 0; round < 4; ++round) {
        // A link, FIFO or folder at the name locks nothing: with it there, two
        // applications would run over one store. Only the user's own goes.
        struct stat entry {};
        if (::fstatat(dir->get(), k_lock_name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(entry.st_mode)) {
            if (auto cleared = clear_entry(dir->get(), k_lock_name, data_dir, Entry::lock); !cleared)
                return std::move(cleared).take_error();
            continue;
        }
        UniqueFd file(
            ::openat(dir->get(), k_lock_name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
        if (!file.valid()) {
            // Replaced by something else since it was looked at.
            if (errno == ELOOP || errno == EISDIR || errno == ENXIO) continue;
            return fail(errno_text("cannot open the lock file" + where));
        }
        struct stat opened {};
        if (::fstat(file.get(), &opened) != 0) return fail(errno_text("cannot open the lock file" + where));
        if (!S_ISREG(opened.st_mode)) continue;
        for (;;) {
            if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
                return std::optional<InstanceLock>(InstanceLock(std::move(file)));
            if (errno == EWOULDBLOCK) return std::optional<InstanceLock>();
            if (errno != EINTR) return fail(errno_text("cannot lock the data folder " + data_dir));
        }
    }
    return fail("cannot open the lock file" + where + ": something keeps replacing it");
}

Status listen_for_later_starts(const std::string& data_dir, std::function<void()> present) {
    ZELT_TRY(dir, open_folder(data_dir));
    // Left by an instance that ended without removing it (the lock says none
    // runs), or anything else at the name: a later start must find us there.
    if (auto cleared = clear_entry(dir->get(), k_socket_name, data_dir, Entry::socket); !cleared)
        return std::move(cleared).take_error();
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.valid()) return fail(errno_text("cannot make a socket"));
    const sockaddr_un address = socket_address(dir->get());
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(errno_text("cannot listen in " + data_dir));
    if (::listen(listener.get(), 4) != 0) return fail(errno_text("cannot listen in " + data_dir));
    std::thread([fd = listener.release(), present = std::move(present)] {
        pthread_setname_np(pthread_self(), "zelt-instance");
        serve(fd, present);
    }).detach();
    return ok_status();
}

Status ask_running_to_present(const std::string& data_dir) {
    ZELT_TRY(dir, open_folder(data_dir));
    UniqueFd asker(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!asker.valid()) return fail(errno_text("cannot make a socket"));
    // A full queue would hold connect: it waits no longer than the answer does.
    const auto patience = std::chrono::duration_cast<std::chrono::microseconds>(k_asker_patience).count();
    const timeval limit{static_cast<time_t>(patience / 1000000), static_cast<suseconds_t>(patience % 1000000)};
    ::setsockopt(asker.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const auto deadline = std::chrono::steady_clock::now() + k_asker_patience;
    const sockaddr_un address = socket_address(dir->get());
    if (::connect(asker.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(errno_text("cannot reach it"));
    if (!same_user(asker.get())) return fail("it runs as another user");
    send_all(asker.get(), k_request);
    auto answer = read_line(asker.get(), k_answer.size(), deadline);
    if (!answer || *answer != k_answer) return fail("it did not answer");
    return ok_status();
}

}  // namespace zelt::app

/*
 * Replaces a file's contents so that readers see either the old bytes or the new ones. A symbolic
 * link is followed and a non-regular target is written in place. A regular or missing target gets
 * a temporary file in the same directory, which is written, flushed, closed and renamed over it.
 * An existing file's permission bits are copied to the replacement.
 */
#include "diagram/file_replace.hpp"

#include "lib/unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <random>
#include <system_error>

namespace zelt::diagram {
namespace {

Error system_error_text(int code) { return fail(std::system_category().message(code)); }

// Loops over partial writes and retries when a write is interrupted (EINTR).
Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error_text(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return ok_status();
}

// Writes go through a symbolic link to the file it names, as with a plain write.
std::string resolve_link(const std::string& path) {
    struct stat st{};
    // Anything that is not a link, or that fails to resolve, is used as given.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

std::string temporary_name(const std::string& target) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    auto slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Using the same directory keeps the rename on one filesystem. "/a/b.txt" gives
    // "/a/.b.txt.<n>.tmp" and "b.txt" gives "./.b.txt.<n>.tmp", with n below one billion.
    return dir + "." + base + "." + std::to_string(generator() % 1000000000ULL) + ".tmp";
}

Status write_in_place(int fd, std::span<const std::uint8_t> bytes) {
    int flags = ::fcntl(fd, F_GETFL);
    // The probe was opened non-blocking; clearing that flag makes the write wait instead of
    // failing with EAGAIN.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return write_all(fd, bytes);
}

}  // namespace

Status replace_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::string target = resolve_link(path);

    // Probe the existing file: it must be writable by us, and only regular
    // files may be swapped for a new one (a device or pipe is written to).
    std::optional<mode_t> keep_mode;
    {
        // O_NONBLOCK keeps this open from hanging on a FIFO that has no reader.
        UniqueFd probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (probe.valid()) {
            struct stat st{};
            if (::fstat(probe.get(), &st) != 0) return system_error_text(errno);
            if (!S_ISREG(st.st_mode)) return write_in_place(probe.get(), bytes);
            keep_mode = st.st_mode & 07777;
        } else if (errno != ENOENT) {
            return system_error_text(errno);
        }
    }

    std::string temp;
    int raw_fd = -1;
    // O_EXCL refuses an existing name, so a collision retries with a new name, up to 100 times;
    // any other open error ends the call at once.
    for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
        temp = temporary_name(target);
        raw_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (raw_fd < 0 && errno != EEXIST) return system_error_text(errno);
    }
    if (raw_fd < 0) return system_error_text(EEXIST);
    UniqueFd out(raw_fd);

    auto discard = [&](int code) {
        ::unlink(temp.c_str());
        return system_error_text(code);
    };
    // Without this, the new file would get 0666 less the umask rather than the old file's mode.
    if (keep_mode && ::fchmod(out.get(), *keep_mode) != 0) return discard(errno);
    if (auto written = write_all(out.get(), bytes); !written) {
        ::unlink(temp.c_str());
        return written;
    }
    // The data is flushed and close is checked before the rename, so a write error never hides
    // behind a completed swap.
    if (::fsync(out.get()) != 0) return discard(errno);
    if (!out.close()) return discard(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return discard(errno);
    return ok_status();
}

}  // namespace zelt::diagram

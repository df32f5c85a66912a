#include "lib/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "lib/os_error.hpp"
#include "lib/private_directory.hpp"
#include "lib/unique_fd.hpp"

namespace zelt {
namespace {

using Stage = ReplaceFailure::Stage;

ReplaceFailure failure(Stage stage, int code) { return ReplaceFailure{stage, os_error_text(code)}; }

// Writes go through a symbolic link to the file it names, as with a plain write.
std::string resolve_link(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

// ".name.zelt-XXXXXX" beside the target, so the rename stays on one file system.
std::string temporary_name(const std::string& target) {
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    const auto slash = target.rfind('/');
    std::string name = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    name += '.';
    name += slash == std::string::npos ? target : target.substr(slash + 1);
    name += ".zelt-";
    for (int i = 0; i < 6; ++i) name += letters[generator() % letters.size()];
    return name;
}

std::optional<ReplaceFailure> write_in_place(int fd, ByteSpans pieces) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (auto written = write_all(fd, pieces); !written) return ReplaceFailure{Stage::write, written.error()};
    return std::nullopt;
}

}  // namespace

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    const std::span<const std::uint8_t> one[] = {bytes};
    return write_all(fd, one);
}

Status write_all(int fd, ByteSpans pieces) {
    std::vector<iovec> iov;
    iov.reserve(pieces.size());
    for (const auto& p : pieces)
        if (!p.empty()) iov.push_back({const_cast<std::uint8_t*>(p.data()), p.size()});
    std::size_t first = 0;
    while (first < iov.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd, iov.data() + first, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        auto left = static_cast<std::size_t>(n);
        while (first < iov.size() && left >= iov[first].iov_len) left -= iov[first++].iov_len;
        if (left > 0) {
            iov[first].iov_base = static_cast<std::uint8_t*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return ok_status();
}

std::optional<ReplaceFailure> replace_file(const std::string& path, std::span<const std::uint8_t> bytes,
                                           std::optional<mode_t> mode_bound) {
    const std::span<const std::uint8_t> one[] = {bytes};
    return replace_file(path, one, mode_bound);
}

namespace {

std::atomic<WriteStepObserver> write_step_observer{nullptr};

void reached(WriteStep step) {
    if (const auto observer = write_step_observer.load(std::memory_order_relaxed)) observer(step);
}

// A complete, synced temporary file beside target, or why none could be made.
struct Temporary {
    std::string name;
    std::optional<ReplaceFailure> failure;
};

Temporary write_temporary(const std::string& target, ByteSpans pieces, mode_t create_mode,
                          const std::optional<mode_t>& final_mode) {
    std::string temp;
    UniqueFd out;
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
        temp = temporary_name(target);
        // Less the umask: 0666 is the mode a new file gets from a plain write.
        // The temporary never starts wider than the file it becomes, so no
        // one opens it in between.
        out = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, create_mode));
        if (!out.valid() && errno != EEXIST) return {{}, failure(Stage::create, errno)};
    }
    if (!out.valid()) return {{}, failure(Stage::create, EEXIST)};
    reached(WriteStep::temporary_made);

    auto discard = [&](std::string text) {
        ::unlink(temp.c_str());
        return Temporary{{}, ReplaceFailure{Stage::write, std::move(text)}};
    };
    if (final_mode && ::fchmod(out.get(), *final_mode) != 0) return discard(os_error_text(errno));
    if (auto written = write_all(out.get(), pieces); !written) return discard(written.error());
    reached(WriteStep::written);
    if (::fsync(out.get()) != 0) return discard(os_error_text(errno));
    if (!out.close()) return discard(os_error_text(errno));
    reached(WriteStep::synced);
    return {temp, std::nullopt};
}

}  // namespace

void observe_write_steps(WriteStepObserver observer) { write_step_observer.store(observer); }

std::optional<ReplaceFailure> replace_file(const std::string& path, ByteSpans pieces,
                                           std::optional<mode_t> mode_bound) {
    const std::string target = resolve_link(path);
    // "name/" can only be a folder; without this the temporary would land inside it.
    if (!target.empty() && target.back() == '/') return failure(Stage::create, EISDIR);

    // Probe the existing file: it must be writable by us, and only regular
    // files may be swapped for a new one (a device or pipe is written to).
    std::optional<mode_t> keep_mode;
    {
        UniqueFd probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (probe.valid()) {
            struct stat st {};
            if (::fstat(probe.get(), &st) != 0) return failure(Stage::create, errno);
            if (!S_ISREG(st.st_mode)) return write_in_place(probe.get(), pieces);
            keep_mode = st.st_mode & 07777 & mode_bound.value_or(07777);
        } else if (errno != ENOENT) {
            return failure(Stage::create, errno);
        }
    }

    const mode_t create_mode = keep_mode ? *keep_mode & 0777 : mode_bound ? *mode_bound & 0777 : 0666;
    // The process's own umask is private (adopt_private_umask); a file at the
    // user's path takes the user's instead, as any program would write it.
    const std::optional<mode_t> user_mask = user_umask();
    const std::optional<mode_t> final_mode = keep_mode   ? keep_mode
                                             : user_mask ? std::optional<mode_t>(create_mode & ~*user_mask)
                                                         : std::nullopt;
    auto temp = write_temporary(target, pieces, create_mode, final_mode);
    if (temp.failure) return std::move(temp.failure);
    if (::rename(temp.name.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.name.c_str());
        return failure(Stage::write, code);
    }
    reached(WriteStep::named);
    return std::nullopt;
}

Result<bool> create_file_once(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode) {
    const std::span<const std::uint8_t> one[] = {bytes};
    auto temp = write_temporary(path, one, mode & 0777, std::optional<mode_t>(mode & 07777));
    if (temp.failure) return fail(temp.failure->text);
    // Only a name nothing holds yet: a file another start made meanwhile is
    // kept, never swapped for ours.
    int named = ::renameat2(AT_FDCWD, temp.name.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (named != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without that rename: a hard link is as exclusive.
        named = ::link(temp.name.c_str(), path.c_str());
        const int code = errno;
        ::unlink(temp.name.c_str());
        errno = code;
    }
    if (named != 0) {
        const int code = errno;
        ::unlink(temp.name.c_str());
        if (code == EEXIST) return false;
        return fail(os_error_text(code));
    }
    reached(WriteStep::named);
    return true;
}

}  // namespace zelt

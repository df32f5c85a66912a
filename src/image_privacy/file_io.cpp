#include "image_privacy/file_io.hpp"

#include "lib/unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace zelt::image_privacy {
namespace {

mode_t process_umask() {
    // umask() cannot be read without being set, so ask the kernel instead.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

std::string parent_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Gathered writes, as many pieces per call as the kernel takes, resumed
// after a short write.
bool write_all(int fd, std::span<const std::span<const std::uint8_t>> pieces) {
    std::vector<iovec> iov;
    iov.reserve(pieces.size());
    for (const auto& p : pieces)
        if (!p.empty()) iov.push_back({const_cast<std::uint8_t*>(p.data()), p.size()});
    std::size_t first = 0;
    while (first < iov.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
        ssize_t n = ::writev(fd, iov.data() + first, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        auto left = static_cast<std::size_t>(n);
        while (first < iov.size() && left >= iov[first].iov_len) left -= iov[first++].iov_len;
        if (left > 0) {
            iov[first].iov_base = static_cast<std::uint8_t*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return true;
}

}  // namespace

std::string os_error_text(int error) { return std::system_category().message(error); }

Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fail(os_error_text(errno));
    return read_to_end(fd.get());
}

Result<std::vector<std::uint8_t>> read_to_end(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
    // Read straight into the buffer, sized from the file and grown when the
    // file grows meanwhile.
    std::vector<std::uint8_t> data(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1
                                                                         : std::size_t{1} << 16);
    std::size_t used = 0;
    while (true) {
        if (used == data.size()) data.resize(data.size() * 2);
        ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    data.resize(used);
    return data;
}

std::optional<ReplaceFailure> replace_file(const std::string& target, std::span<const std::uint8_t> bytes) {
    const std::span<const std::uint8_t> one[] = {bytes};
    return replace_file(target, one);
}

std::optional<ReplaceFailure> replace_file(const std::string& requested,
                                           std::span<const std::span<const std::uint8_t>> pieces) {
    using Stage = ReplaceFailure::Stage;
    std::string target = requested;
    struct stat link_st {};
    if (::lstat(requested.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(requested.c_str(), resolved)) target = resolved;
    }
    struct stat st {};
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return ReplaceFailure{Stage::create, os_error_text(EISDIR)};
    if (exists && ::access(target.c_str(), W_OK) != 0) return ReplaceFailure{Stage::create, os_error_text(errno)};
    if (!target.empty() && target.back() == '/') return ReplaceFailure{Stage::create, os_error_text(EISDIR)};

    std::string dir = parent_of(target);
    std::string base = target.substr(target.find_last_of('/') == std::string::npos ? 0 : target.find_last_of('/') + 1);
    std::string temp = (dir == "/" ? "" : dir) + "/." + base + ".zelt-XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return ReplaceFailure{Stage::create, os_error_text(errno)};
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~process_umask());

    auto abandon = [&](int error) {
        ::unlink(temp.c_str());
        return ReplaceFailure{Stage::write, os_error_text(error)};
    };
    if (::fchmod(fd.get(), mode) != 0) return abandon(errno);
    if (!write_all(fd.get(), pieces)) return abandon(errno);
    if (::fsync(fd.get()) != 0) return abandon(errno);
    if (::close(fd.release()) != 0) return abandon(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(errno);
    return std::nullopt;
}

}  // namespace zelt::image_privacy

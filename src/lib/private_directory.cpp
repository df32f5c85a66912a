/*
 * Makes folders only the running user may enter and records the umask the process started with.
 * Missing parents get ordinary permissions; the folder itself is made at 0700, or checked and
 * narrowed when it exists. The replaced umask is kept in an atomic, -1 meaning adopt_private_umask
 * never ran.
 */
#include "lib/private_directory.hpp"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "lib/os_error.hpp"

namespace zelt {

Status make_private_directory(const std::string& path) {
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) return fail("cannot create the directory " + parent.string() + ": " + ec.message());
    if (::mkdir(path.c_str(), 0700) == 0) return ok_status();
    if (errno != EEXIST) return fail("cannot create the directory " + path + ": " + os_error_text(errno));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(path + " is not a directory");
    // Only a folder owned by the effective user is narrowed; another owner's folder is accepted
    // with whatever mode it has.
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return fail("cannot narrow the directory " + path + ": " + os_error_text(errno));
    return ok_status();
}

namespace {
// -1 until adopt_private_umask runs; written once, before any other thread.
std::atomic<int> g_user_umask{-1};
}  // namespace

void adopt_private_umask() {
    const mode_t previous = ::umask(077);
    int expected = -1;
    // The first recorded mask stays: a second call still sets 077 but leaves the stored value.
    g_user_umask.compare_exchange_strong(expected, static_cast<int>(previous));
}

std::optional<mode_t> user_umask() {
    const int mask = g_user_umask.load(std::memory_order_relaxed);
    if (mask < 0) return std::nullopt;
    return static_cast<mode_t>(mask);
}

}  // namespace zelt

#include "lib/private_directory.hpp"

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
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return fail("cannot narrow the directory " + path + ": " + os_error_text(errno));
    return ok_status();
}

PrivateFileMask::PrivateFileMask() : m_previous(::umask(077)) {}
PrivateFileMask::~PrivateFileMask() { ::umask(static_cast<mode_t>(m_previous)); }

}  // namespace zelt

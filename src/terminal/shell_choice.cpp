/*
 * Chooses the program a terminal runs. process_shell_sources gathers the ZELT_PTY_SHELL override,
 * PATH, the user's password-database shell and a file check. pick_shell then tries them in order:
 * the override, pwsh in an absolute PATH directory, the login shell, and finally /bin/sh.
 */
#include "terminal/shell_choice.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace zelt::terminal {
namespace {

bool executable_file(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to an executable regular file passes; a searchable directory
    // also passes access, and S_ISREG is what rejects it.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> current_login_shell() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no bound, and 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    // A password entry with a null or empty shell counts as no login shell.
    if (found->pw_shell == nullptr || found->pw_shell[0] == '\0') return std::nullopt;
    return std::string(found->pw_shell);
}

}  // namespace

std::string pick_shell(const ShellSources& sources) {
    // An override set to an empty string falls through to the search; a non-empty one is returned
    // without any check.
    if (sources.override_path && !sources.override_path->empty()) return *sources.override_path;

    std::string_view rest = sources.search_path;
    while (true) {
        // Example: "/usr/bin:bin:/opt/" tries /usr/bin/pwsh, skips bin, then tries /opt/pwsh
        // without doubling the slash; an empty PATH gives one empty entry, and the loop ends.
        auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // Only absolute entries: an empty or relative one would pick whatever
        // the current directory holds.
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate = std::string(dir) + (dir.back() == '/' ? "" : "/") + "pwsh";
            if (sources.is_executable(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }

    // The login shell must also pass the check; /bin/sh is returned unchecked.
    if (sources.login_shell && sources.is_executable(*sources.login_shell)) return *sources.login_shell;
    return "/bin/sh";
}

ShellSources process_shell_sources() {
    ShellSources sources;
    if (const char* v = std::getenv("ZELT_PTY_SHELL")) sources.override_path = v;
    if (const char* v = std::getenv("PATH")) sources.search_path = v;
    sources.login_shell = current_login_shell();
    sources.is_executable = executable_file;
    return sources;
}

}  // namespace zelt::terminal

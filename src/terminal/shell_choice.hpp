#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelt::terminal {

struct ShellSources {
    std::optional<std::string> override_path;  // ZELT_PTY_SHELL
    std::string search_path;                   // PATH
    std::optional<std::string> login_shell;    // the user's entry in the password database
    std::function<bool(const std::string&)> is_executable;
};

// pwsh when it is on the search path, else the login shell, else /bin/sh; an
// explicit override wins over all of them.
std::string pick_shell(const ShellSources& sources);

// The sources of this process: its environment and the current user.
ShellSources process_shell_sources();

}  // namespace zelt::terminal

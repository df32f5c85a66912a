#include "shell/inspector_environment.hpp"

#include <cstdlib>
#include <string_view>

#include "shell/startup.hpp"

namespace zelt::shell {

void clear_inspector_environment(const std::vector<std::string>& args) {
    // Read as the application reads its command line, so "--data-dir --automation" is no automation.
    const auto line = parse_command_line(args);
    const bool automation = line && line->automation;
    for (const char* name : inspector_variables) {
        if (automation && std::string_view(name) == automation_inspector_variable) continue;
        ::unsetenv(name);
    }
}

}  // namespace zelt::shell

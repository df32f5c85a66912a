#pragma once
// WebKit opens a remote inspector on any address these variables name, and
// whoever connects to it may run script in the page, bridge and all. Another
// user of the machine can reach a loopback port as well as the owner can.
#include <array>
#include <string>
#include <vector>

namespace zelt::shell {

// The one WebKitWebDriver passes to the application it starts.
inline constexpr const char* automation_inspector_variable = "WEBKIT_INSPECTOR_SERVER";
// Every variable this WebKit reads to open one.
inline constexpr std::array<const char*, 2> inspector_variables{automation_inspector_variable,
                                                                "WEBKIT_INSPECTOR_HTTP_SERVER"};

// Removes them from the process's environment (and so from every process it
// starts), except the driver's own when the command line asks for the
// automation mode. Called first thing in main, while the process has a single
// thread and before GTK or WebKit read their environment.
void clear_inspector_environment(const std::vector<std::string>& args);

}  // namespace zelt::shell

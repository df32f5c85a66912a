#pragma once
// The process's start: assemble the application from its settings, plug-ins,
// setup step, command table and generated context, then run it.
#include <string>
#include <vector>

namespace zelt::app {

// main -> app_main -> run. Never returns: the process ends when the main window
// closes, or with status 101 when start-up fails.
[[noreturn]] void run(const std::vector<std::string>& args);
void app_main(int argc, char** argv);

}  // namespace zelt::app

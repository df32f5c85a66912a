#pragma once
// The process's start: assemble the application, build the generated context on
// its own thread, run the main loop.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.hpp"
#include "shell/context.hpp"

namespace zelt::shell {

struct CommandLine {
    bool automation = false;
    std::optional<std::string> data_dir;
};

// --automation, --data-dir DIR (or --data-dir=DIR); anything else is an error.
Result<CommandLine> parse_command_line(const std::vector<std::string>& args);

// The stack the context is built on: it is one large value, built in one piece.
inline constexpr std::size_t context_stack_size = 8u * 1024u * 1024u;

enum class ContextFailure { none, thread, build };
struct ContextOutcome {
    ContextFailure failure = ContextFailure::none;
    std::string message;  // the system's error for a thread that could not start, or the builder's
    std::optional<Context> context;
};

// Runs build on a thread named "zelt-context" with context_stack_size bytes of
// stack and waits for it.
ContextOutcome build_context_on_thread(const std::function<Result<Context>()>& build);

// main -> app_main -> run. Never returns: the process ends when the main window
// closes, or with status 101 when start-up fails.
[[noreturn]] void run(const std::vector<std::string>& args);
void app_main(int argc, char** argv);

}  // namespace zelt::shell

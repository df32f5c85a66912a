#pragma once
// What the shell does at the process's start: read the command line, build the
// generated context on its own thread, open the window and run the main loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/commands.hpp"
#include "lib/result.hpp"
#include "lib/shared_state.hpp"
#include "shell/context.hpp"
#include "shell/gtk/gtk_shell.hpp"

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

// The fatal end of a failed start: the message on standard error, status 101.
[[noreturn]] void fatal(const std::string& message);

// The secret the page's bridge sends with every request.
std::string new_bridge_token();

// From any thread: asks the main loop to bring the main window forward (once
// it exists; a request before that is served right after it is made).
void present_main_window();

// Opens the display the window will be on, or ends the process with the
// fatal message when there is none. A start calls it before it touches the
// data folder, so one without a display leaves nothing there.
void open_display();

// Opens the display, creates the main window inside the loop's first dispatch,
// registers the shared handle (the setup step), then serves the window and the
// page's requests through commands until the window closes.
[[noreturn]] void run_shell(Context context, ShellOptions options, const CommandTable& commands,
                            std::shared_ptr<SharedState> state);

}  // namespace zelt::shell

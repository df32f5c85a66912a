#pragma once
#include "lib/commands.hpp"

namespace zelt::terminal {

// write_to_pty and resize_pty, both answered on the main thread.
void register_commands(zelt::CommandTable& table);

}  // namespace zelt::terminal

#pragma once
#include "lib/commands.hpp"

namespace zelt::diagram {

// save_diagram, answered on the shared runtime.
void register_commands(zelt::CommandTable& table);

}  // namespace zelt::diagram

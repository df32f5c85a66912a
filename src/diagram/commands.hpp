#pragma once
// save_diagram, answered on the shared runtime.
#include "diagram/save_diagram.hpp"
#include "lib/commands.hpp"

namespace zelt::diagram {

Result<SaveDiagramArgs> decode_save_diagram(const Invocation& inv);

void register_commands(CommandTable& table);

}  // namespace zelt::diagram

#pragma once
#include "lib/commands.hpp"

namespace zelt::ai_agent {

// chat_with_ai, asynchronous, reading the back-end AI gateway settings.
void register_commands(zelt::CommandTable& table);

}  // namespace zelt::ai_agent

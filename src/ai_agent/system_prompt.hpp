#pragma once
#include <string_view>

namespace zelt::ai_agent {

// The assistant's standing instructions, sent before every conversation.
std::string_view system_prompt();

}  // namespace zelt::ai_agent

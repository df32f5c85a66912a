#pragma once
// chat_with_ai, asynchronous, reading the back-end AI gateway settings.
#include <nlohmann/json.hpp>

#include "lib/commands.hpp"

namespace zelt::ai_agent {

struct ChatWithAiArgs {
    nlohmann::json messages;  // an array
    Channel on_chunk;
};

Result<ChatWithAiArgs> decode_chat_with_ai(const Invocation& inv);

void register_commands(CommandTable& table);

}  // namespace zelt::ai_agent

#pragma once
// chat_with_ai, asynchronous, against the gateway it is registered with; the
// key comes from the environment it is given (after loading `.env` into it).
#include <nlohmann/json.hpp>

#include "ai_agent/chat.hpp"
#include "ai_agent/dotenv.hpp"
#include "lib/commands.hpp"

namespace zelt::ai_agent {

struct ChatWithAiArgs {
    nlohmann::json messages;  // an array
    Channel on_chunk;
};

Result<ChatWithAiArgs> decode_chat_with_ai(const Invocation& inv);

void register_commands(CommandTable& table, const ChatConfig& config, Environment& env);

}  // namespace zelt::ai_agent

/*
 * Decodes the chat_with_ai arguments and registers the command, which sends each answer piece to
 * the caller's channel and answers null once the chat succeeds.
 */
#include "ai_agent/commands.hpp"

#include "lib/async_command.hpp"

namespace zelt::ai_agent {

Result<ChatWithAiArgs> decode_chat_with_ai(const Invocation& inv) {
    auto r = inv.reader();
    ZELT_TRY(messages, r.sequence("messages"));
    ZELT_TRY(channel, r.channel("onChunk", inv.app));
    return ChatWithAiArgs{std::move(*messages), std::move(*channel)};
}

namespace {

asio::awaitable<CommandResult> chat_with_ai_answer(ChatConfig config, Environment& env, ChatWithAiArgs args) {
    Channel channel = args.on_chunk;
    // The key is looked up on each invocation, so `.env` is read again every time.
    auto key = openrouter_key(env, config.never_from_dotenv);
    auto done = co_await chat_with_ai(std::move(config), std::move(key), std::move(args.messages),
                                      [channel](const std::string& piece) { channel.send(piece); });
    if (!done) co_return std::move(done).take_error();
    co_return nlohmann::json(nullptr);
}

}  // namespace

void register_commands(CommandTable& table, const ChatConfig& config, Environment& env) {
    // env is captured by reference and must outlive the table, while config is copied.
    add_coroutine_command(table, "chat_with_ai", decode_chat_with_ai, [config, &env](ChatWithAiArgs args) {
        return chat_with_ai_answer(config, env, std::move(args));
    });
}

}  // namespace zelt::ai_agent

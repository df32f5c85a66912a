#include "ai_agent/commands.hpp"

#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "ai_agent/chat.hpp"
#include "ai_agent/dotenv.hpp"
#include "lib/runtime.hpp"

namespace zelt::ai_agent {

Result<ChatWithAiArgs> decode_chat_with_ai(const Invocation& inv) {
    auto r = inv.reader();
    ZELT_TRY(messages, r.sequence("messages"));
    ZELT_TRY(channel, r.channel("onChunk", inv.app));
    return ChatWithAiArgs{std::move(*messages), std::move(*channel)};
}

namespace {

asio::awaitable<void> chat_with_ai_task(Invocation inv, Responder respond, ChatConfig config, Environment& env) {
    std::optional<CommandResult> answer;
    try {
        auto args = decode_chat_with_ai(inv);
        if (!args) {
            answer = std::move(args).take_error();
        } else {
            Channel channel = args->on_chunk;
            auto done = co_await chat_with_ai(std::move(config), openrouter_key(env), std::move(args->messages),
                                              [channel](const std::string& piece) { channel.send(piece); });
            if (done)
                answer = CommandResult(nlohmann::json(nullptr));
            else
                answer = std::move(done).take_error();
        }
    } catch (const std::exception& e) {
        answer = fail(e.what());
    }
    respond(std::move(*answer));
}

}  // namespace

void register_commands(CommandTable& table, const ChatConfig& config, Environment& env) {
    table.add_async("chat_with_ai", [config, &env](Invocation inv, Responder respond) {
        asio::co_spawn(runtime_executor(), chat_with_ai_task(std::move(inv), std::move(respond), config, env),
                       asio::detached);
    });
}

}  // namespace zelt::ai_agent

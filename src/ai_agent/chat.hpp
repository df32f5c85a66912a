#pragma once
// The back-end's own streamed chat with the AI gateway: a fixed system prompt
// before the caller's conversation, models tried in order, answer pieces
// handed on as their events complete.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "lib/environment.hpp"
#include "lib/result.hpp"
#include "net/http_client.hpp"

namespace zelt::ai_agent {

struct Message {
    std::string role;
    std::string content;
};

struct ChatConfig {
    std::string url;      // the gateway's chat-completions address
    std::string referer;  // sent as HTTP-Referer
    std::vector<std::string> models = {"x-ai/grok-4-fast"};
    // Variables no `.env` may set: those start-up clears for a reason.
    std::vector<std::string> never_from_dotenv = {};
};

// Receives each piece of answer text; may be called from any thread.
using PieceSink = std::function<void(const std::string&)>;

inline constexpr const char* missing_key_text =
    "OpenRouter API Key not found. Please contact support or check configuration.";

// The system message, then every element with a text role and a text content,
// in the caller's order.
std::vector<Message> build_messages(const nlohmann::json& messages);

// {"model", "messages", "stream": true}, compact.
std::string chat_request_body(const std::string& model, const std::vector<Message>& messages);

asio::awaitable<Status> stream_chat_completion(ChatConfig config, net::Client client, std::string key,
                                               std::string model, std::vector<Message> messages, PieceSink sink);

// The whole command body once the key is known (nullopt: not set).
asio::awaitable<Status> chat_with_ai(ChatConfig config, std::optional<std::string> key, nlohmann::json messages,
                                     PieceSink sink);

// OPENROUTER_API_KEY after loading `.env` from the working directory upwards
// into env (never the variables in never_from_dotenv); nullopt when unset or
// not valid UTF-8.
std::optional<std::string> openrouter_key(Environment& env, std::span<const std::string> never_from_dotenv = {});

}  // namespace zelt::ai_agent

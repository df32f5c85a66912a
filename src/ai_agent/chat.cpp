/*
 * Sends one conversation to the AI gateway as a streamed chat request and passes answer text to a
 * sink as it arrives. chat_with_ai checks the key, prepends the system prompt, then calls
 * stream_chat_completion for each configured model in turn on one client until one succeeds. Each
 * attempt feeds body pieces to a ChatStreamReader inside a StreamState shared with the body
 * callback, then turns the recorded failure, transport outcome or status into a Status.
 */
#include "ai_agent/chat.hpp"

#include <filesystem>
#include <iostream>
#include <memory>

#include <asio/use_awaitable.hpp>

#include "ai_agent/chat_stream.hpp"
#include "ai_agent/dotenv.hpp"
#include "ai_agent/system_prompt.hpp"
#include "lib/utf8.hpp"
#include "net/async.hpp"

namespace zelt::ai_agent {
namespace {

bool successful(long status) { return status >= 200 && status <= 299; }

// Answer pieces pass on as they arrive and cost no memory, so this only ends a
// stream that would never end; a long real answer is far below it (a few
// hundred bytes of event per piece). An unsuccessful answer is kept whole for
// its text, so it has the bound of one event.
constexpr std::size_t max_stream_bytes = 16u << 20;
// Both bounds are checked against StreamState::bytes, the running total of the whole body rather
// than of one piece.
constexpr std::size_t max_error_body_bytes = max_event_bytes;

// Gives the number followed by the phrase net::reason_phrase returns, or the number alone when
// that phrase is empty.
std::string status_text(long status) {
    auto reason = net::reason_phrase(status);
    return reason.empty() ? std::to_string(status) : std::to_string(status) + " " + std::string(reason);
}

// What one request learned while its body streamed in, shared with the
// client's thread.
struct StreamState {
    explicit StreamState(std::string model) : reader(std::move(model)) {}
    ChatStreamReader reader;
    std::size_t bytes = 0;
    std::string error_body;
    std::optional<std::string> failure;
};

}  // namespace

// Elements without a string role and a string content are dropped, so
// [{"role":"user","content":"hi"}, 5] yields the system message and one user message. A non-array
// yields the system message alone.
std::vector<Message> build_messages(const nlohmann::json& messages) {
    std::vector<Message> out;
    out.push_back({"system", std::string(system_prompt())});
    if (!messages.is_array()) return out;
    for (const auto& m : messages) {
        if (!m.is_object()) continue;
        auto role = m.find("role");
        auto content = m.find("content");
        if (role == m.end() || content == m.end() || !role->is_string() || !content->is_string()) continue;
        out.push_back({role->get<std::string>(), content->get<std::string>()});
    }
    return out;
}

std::string chat_request_body(const std::string& model, const std::vector<Message>& messages) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& m : messages) list.push_back({{"role", m.role}, {"content", m.content}});
    nlohmann::ordered_json body;
    body["model"] = model;
    body["messages"] = std::move(list);
    body["stream"] = true;
    // Compact output with no ASCII escaping; the replace handler substitutes invalid UTF-8 in any
    // role or content instead of letting dump throw.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

asio::awaitable<Status> stream_chat_completion(ChatConfig config, net::Client client, std::string key,
                                               std::string model, std::vector<Message> messages, PieceSink sink) {
    net::Request request{"POST",
                         config.url,
                         {{"Authorization", "Bearer " + key},
                          {"HTTP-Referer", config.referer},
                          {"X-Title", "Tarnwick"},
                          {"Content-Type", "application/json"}},
                         net::RawBody{chat_request_body(model, messages)}};

    // Shared because the body callback holds one copy inside the stream request while this
    // coroutine reads the same state after the co_await.
    auto state = std::make_shared<StreamState>(model);
    auto on_body = [state, sink, model](long status, std::string_view piece) {
        state->bytes += piece.size();
        // An error answer is buffered whole so its text can be shown; once the total passes 1 MiB,
        // reading ends with a failure instead.
        if (!successful(status)) {
            if (state->bytes > max_error_body_bytes) {
                state->failure =
                    "Model '" + model + "' returned " + status_text(status) + " with an answer larger than 1 MiB";
                return false;
            }
            state->error_body.append(piece);
            return true;
        }
        if (state->bytes > max_stream_bytes) {
            state->failure = "Model '" + model + "' sent an answer larger than 16 MiB";
            return false;
        }
        // A reader failure, such as an error event or an oversized event, becomes the stream
        // failure, and the callback returns false.
        state->failure = state->reader.feed(piece, [&](const std::string& text) {
            try {
                sink(text);
            } catch (const std::exception&) {
                // The caller has gone; the answer is still read to its end.
            }
        });
        return !state->failure;
    };
    auto outcome = co_await net::async_stream(client, std::move(request), on_body, asio::use_awaitable);

    // The checks run in this order: a callback failure, then no response at all, then a non-2xx
    // status, then a transport error after success, then a stream with no answer text.
    if (state->failure) co_return fail(*state->failure);
    if (!outcome.responded()) co_return fail("Network error: " + outcome.error.value_or("no response"));
    if (!successful(outcome.status)) {
        // A transport error may have cut the error body short, so it is left out; otherwise the
        // body is made valid UTF-8 before it is joined into the text.
        std::string body = outcome.error ? std::string() : to_valid_utf8(state->error_body);
        co_return fail("Model '" + model + "' returned " + status_text(outcome.status) + " \xE2\x80\x94 " + body);
    }
    if (outcome.error) co_return fail("Stream error: " + *outcome.error);
    if (!state->reader.received()) co_return fail("Model '" + model + "' returned an empty response");
    co_return ok_status();
}

asio::awaitable<Status> chat_with_ai(ChatConfig config, std::optional<std::string> key, nlohmann::json messages,
                                     PieceSink sink) {
    if (!key) co_return fail(missing_key_text);
    auto list = build_messages(messages);
    auto client = net::Client::create();
    if (!client) co_return std::move(client).take_error();

    std::string last_error;
    // An empty model list skips the loop and fails with an empty last error.
    for (std::size_t i = 0; i < config.models.size(); ++i) {
        const auto& model = config.models[i];
        if (i > 0)
            std::cerr << "[AI Agent] Model '" << config.models[i - 1] << "' failed: " << last_error
                      << ". Trying fallback: '" << model << "'\n";
        auto done = co_await stream_chat_completion(config, *client, *key, model, list, sink);
        if (done) co_return ok_status();
        last_error = done.error();
    }
    co_return fail("All AI models are currently unavailable. Last error: " + last_error);
}

std::optional<std::string> openrouter_key(Environment& env, std::span<const std::string> never_from_dotenv) {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) load_dotenv(cwd, env, never_from_dotenv);
    auto key = env.get("OPENROUTER_API_KEY");
    // A key that to_valid_utf8 would change is not valid UTF-8, so it is refused as if unset.
    if (!key || to_valid_utf8(*key) != *key) return std::nullopt;
    return key;
}

}  // namespace zelt::ai_agent

/*
 * Implements the fake chat-completions gateway on a loopback server. The constructor seeds a
 * default three-piece answer, registers routes, then starts the server. Each POST records its
 * method, target, lower-cased headers and body, and picks a reply under the mutex it shares with
 * script() and requests(). The reply is then sent outside the lock, either whole as JSON for
 * unsuccessful statuses or chunk by chunk as an event stream. The free helpers build the event
 * lines that scripts and answer_stream use.
 */
#include "fakes/fake_gateway.hpp"

#include <algorithm>
#include <memory>
#include <thread>

#include "lib/text.hpp"

namespace zelt::fakes {
namespace {

// The page calls the gateway from its own origin.
void allow_any_origin(httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, HTTP-Referer, X-Title");
    res.set_header("Access-Control-Allow-Methods", "POST, OPTIONS");
}

}  // namespace

FakeGateway::FakeGateway() : FakeGateway(0) {}

FakeGateway::FakeGateway(int port) {
    m_replies.push_back(answer_stream({"Hello", " from", " the fake gateway."}));
    routes();
    m_server.start(port);
}

void FakeGateway::script(std::vector<StreamReply> replies) {
    std::lock_guard lock(m_mutex);
    m_replies = std::move(replies);
    m_used.clear();
}

// The caller must hold m_mutex. When no when-text matches, the key stays empty and the plain
// sequence answers. The index clamps to the last reply: a queue of two used three times yields the
// first, the second, then the second again.
StreamReply FakeGateway::next_reply(const std::string& body) {
    // The first `when` text (in script order) that the body contains picks the queue.
    std::string key;
    for (const auto& reply : m_replies) {
        if (!reply.when.empty() && body.find(reply.when) != std::string::npos) {
            key = reply.when;
            break;
        }
    }
    std::vector<const StreamReply*> queue;
    for (const auto& reply : m_replies)
        if (reply.when == key) queue.push_back(&reply);
    // A queue can be empty, for example when every scripted reply has a when-text and none
    // matches; the default reply is status 200 with no pieces.
    if (queue.empty()) return {};
    std::size_t& used = m_used[key];
    // Copied so the reply survives the lock's release and any later script() call.
    StreamReply chosen = *queue[std::min(used, queue.size() - 1)];
    ++used;
    return chosen;
}

std::vector<RecordedRequest> FakeGateway::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FakeGateway::routes() {
    auto& http = m_server.http();
    http.Options(".*", [](const httplib::Request&, httplib::Response& res) {
        allow_any_origin(res);
        res.status = 204;
    });
    http.Post("/api/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
        StreamReply reply;
        {
            std::lock_guard lock(m_mutex);
            RecordedRequest record;
            record.method = req.method;
            record.target = req.target;
            // Header names are lower-cased so tests can look them up without caring about case.
            for (const auto& [name, value] : req.headers) record.headers.emplace(ascii_lower(name), value);
            record.body = req.body;
            m_requests.push_back(std::move(record));
            reply = next_reply(req.body);
        }
        allow_any_origin(res);
        res.status = reply.status;
        // Unsuccessful statuses send their pieces joined as one JSON body unless endless is set,
        // in which case they stream like a success.
        if ((reply.status < 200 || reply.status > 299) && !reply.endless) {
            std::string body;
            for (const auto& piece : reply.pieces) body += piece;
            res.set_content(body, "application/json");
            return;
        }
        // Shared ownership keeps the reply alive for the content provider, which runs after the
        // handler returns.
        auto shared = std::make_shared<StreamReply>(std::move(reply));
        res.set_chunked_content_provider("text/event-stream", [shared](std::size_t, httplib::DataSink& sink) {
            for (const auto& piece : shared->pieces) {
                if (shared->gap.count() > 0) std::this_thread::sleep_for(shared->gap);
                if (!sink.write(piece.data(), piece.size())) return false;
            }
            // Repeats the last piece until a write fails, which happens once the client
            // disconnects.
            if (shared->endless && !shared->pieces.empty())
                while (sink.write(shared->pieces.back().data(), shared->pieces.back().size())) {
                }
            // Returning without calling done() ends the response abnormally, so the client sees a
            // dropped connection instead of a finished body.
            if (shared->drop_after || shared->endless) return false;
            sink.done();
            return true;
        });
    });
}

std::string sse_content(std::string_view text) {
    // One chunk in streaming chat-completion shape whose delta carries the text; the blank line
    // after the data line ends the event.
    nlohmann::json chunk = {{"id", "gen-fake"},
                            {"object", "chat.completion.chunk"},
                            {"choices", {{{"index", 0}, {"delta", {{"role", "assistant"}, {"content", text}}}}}}};
    return "data: " + chunk.dump() + "\n\n";
}

std::string sse_done() { return "data: [DONE]\n\n"; }

std::string sse_error(std::string_view message) {
    nlohmann::json chunk = {{"error", {{"code", 502}, {"message", message}}}};
    return "data: " + chunk.dump() + "\n\n";
}

StreamReply answer_stream(const std::vector<std::string>& texts, std::chrono::milliseconds gap) {
    StreamReply reply;
    reply.gap = gap;
    for (const auto& t : texts) reply.pieces.push_back(sse_content(t));
    reply.pieces.push_back(sse_done());
    return reply;
}

}  // namespace zelt::fakes

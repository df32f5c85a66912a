#pragma once
// A local stand-in for an OpenRouter-style chat-completions gateway: each
// request gets the next scripted reply, streamed piece by piece so a test can
// split the event stream at any byte.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_scanner.hpp"
#include "fakes/loopback_server.hpp"

namespace zelt::fakes {

struct StreamReply {
    int status = 200;
    // Written one by one, each as its own chunk, `gap` apart. Bodies of
    // unsuccessful replies are sent whole.
    std::vector<std::string> pieces;
    std::chrono::milliseconds gap{0};
    // Close the connection after the pieces instead of ending the body.
    bool drop_after = false;
    // Write the last piece again and again until the client goes, as a
    // gateway that never ends its answer (or its event) would.
    bool endless = false;
    // When set, the reply answers only requests whose body contains this
    // text; replies with the same text are used in order, the last repeats.
    std::string when{};
};

class FakeGateway {
public:
    FakeGateway();
    explicit FakeGateway(int port);

    // The chat-completions address.
    std::string url() const { return m_server.origin() + "/api/v1/chat/completions"; }
    int port() const { return m_server.port(); }

    // Replies for the coming requests, in order; the last one repeats. A
    // request whose body contains a reply's `when` text takes the next reply
    // of that text instead, so callers running side by side get their own.
    void script(std::vector<StreamReply> replies);

    std::vector<RecordedRequest> requests() const;

private:
    void routes();
    StreamReply next_reply(const std::string& body);

    mutable std::mutex m_mutex;
    std::vector<StreamReply> m_replies;
    // Replies used so far, per `when` text ("" for the plain sequence).
    std::map<std::string, std::size_t> m_used;
    std::vector<RecordedRequest> m_requests;
    LoopbackServer m_server;
};

// One server-sent event carrying a piece of answer text.
std::string sse_content(std::string_view text);
// The end-of-answer event.
std::string sse_done();
// An event carrying an error object.
std::string sse_error(std::string_view message);
// A whole successful stream: one event per piece, then the end event.
StreamReply answer_stream(const std::vector<std::string>& texts, std::chrono::milliseconds gap = {});

}  // namespace zelt::fakes

#pragma once
// The one HTTP client of the back-end: libcurl transfers driven by a single
// background thread (curl multi), so a request in flight holds no runtime
// thread. Completions and body pieces are delivered on that thread; the
// awaitable adapters in net/async.hpp bring them back to the caller's executor.
//
// TLS peers are always verified and redirects are never followed, so headers
// such as API keys only ever reach the address that was asked for. A request
// is sent once: a failure is reported, never retried behind the caller's back.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/result.hpp"

namespace zelt::net {

struct Header {
    std::string name;
    std::string value;
};

// A body sent as it stands, with the content type given in the headers.
struct RawBody {
    std::string bytes;
};

// One part of a multipart/form-data body. The data is shared so a large
// upload is never copied; a part without content type sends none.
struct FormPart {
    std::string name;
    std::shared_ptr<const std::string> data;
    std::optional<std::string> file_name;
};

struct MultipartBody {
    std::vector<FormPart> parts;
};

using Body = std::variant<std::monostate, RawBody, MultipartBody>;

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    Body body;
};

struct Response {
    long status = 0;
    std::string body;
};

// What send() keeps of one answer at most. The peers are outside: an answer
// without end would otherwise grow until the process runs out of memory. The
// services' real answers (reports, ids, addresses) are a few KiB to 1 MiB.
inline constexpr std::size_t default_answer_limit = 8u << 20;

struct ClientOptions {
    // Limit for the whole exchange (connecting, sending, answer and body);
    // none when absent.
    std::optional<std::chrono::milliseconds> total_timeout;
    // send() ends a transfer whose body grows past this, with answer_too_large_text.
    std::size_t answer_limit = default_answer_limit;
};

// "answer larger than 8 MiB"
std::string answer_too_large_text(std::size_t limit);

// Receives each piece of the response body as it arrives, with the status of
// the response. Answer false to abort the transfer.
using BodySink = std::function<bool(long status, std::string_view piece)>;

// The outcome of a streamed transfer: the response status, or the client's
// description of what failed. `responded` tells whether a status line arrived
// before the failure, `aborted` whether the sink stopped the transfer.
struct StreamOutcome {
    long status = 0;
    std::optional<std::string> error;
    bool aborted = false;
    bool responded() const noexcept { return status != 0; }
};

class Client {
public:
    // Fails with the client's own text when the HTTP machinery cannot start.
    static Result<Client> create(ClientOptions options = {});

    // Sends the request and collects the whole answer, up to the options'
    // answer_limit. The callback runs on the client's background thread.
    void send(Request request, std::function<void(Result<Response>)> done) const;

    // Sends the request and hands the body to sink piece by piece; done runs
    // once at the end. Both run on the client's background thread.
    void stream(Request request, BodySink sink, std::function<void(StreamOutcome)> done) const;

    const ClientOptions& options() const noexcept { return m_options; }

private:
    explicit Client(ClientOptions options) : m_options(std::move(options)) {}
    ClientOptions m_options;
};

// Percent-encodes every byte except A-Z, a-z, 0-9 and "-", ".", "_", "~".
std::string percent_encode(std::string_view text);

// The scheme and host of an absolute URL, lower-cased; nullopt when it does
// not parse as one.
struct UrlParts {
    std::string scheme;
    std::string host;
};
std::optional<UrlParts> parse_url(const std::string& url);

// True for https addresses, and for http ones whose host is the loopback
// interface.
bool is_secure_or_loopback(const std::string& url);

// What a request that ran out of its time-out reports, in words a user reads
// ("The service did not answer within 2 minutes.") rather than curl's count of
// milliseconds.
std::string timed_out_text(std::chrono::milliseconds limit);

// The standard reason phrase of an HTTP status ("Unauthorized" for 401), empty
// for codes without one.
std::string_view reason_phrase(long status);

}  // namespace zelt::net

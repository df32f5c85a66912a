/*
 * Turns each Request into a curl easy handle (prepare) and queues it to one process-wide Engine,
 * whose detached thread drives a curl multi handle. Each finished transfer is reported through its
 * done callback on that thread. Transfer owns everything curl points into (header list, mime, body
 * bytes, part readers, error buffer), so all of it lives until finish destroys the transfer.
 * stream is the primitive. send wraps it with a sink that gathers the body up to answer_limit, and
 * the remaining functions parse or encode URLs and word error texts.
 */
#include "net/http_client.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <curl/curl.h>

#include "lib/text.hpp"

namespace zelt::net {
namespace {

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
    void operator()(char* s) const { curl_free(s); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
using MimeHandle = std::unique_ptr<curl_mime, MimeDeleter>;
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// Reads one shared buffer into a multipart part without copying it.
struct PartReader {
    std::shared_ptr<const std::string> data;
    std::size_t offset = 0;

    // Copies at most size*count bytes from the current offset. Once the data is used up it returns
    // 0, which curl takes as the end of the part.
    static size_t read(char* out, size_t size, size_t count, void* self) {
        auto* r = static_cast<PartReader*>(self);
        std::size_t left = r->data->size() - r->offset;
        std::size_t n = std::min(left, size * count);
        std::memcpy(out, r->data->data() + r->offset, n);
        r->offset += n;
        return n;
    }
    // Only SEEK_SET to a position within [0, size] is accepted, which lets curl rewind the part
    // when it has to send it again. Anything else reports that seeking is impossible.
    static int seek(void* self, curl_off_t offset, int origin) {
        auto* r = static_cast<PartReader*>(self);
        if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > r->data->size())
            return CURL_SEEKFUNC_CANTSEEK;
        r->offset = static_cast<std::size_t>(offset);
        return CURL_SEEKFUNC_OK;
    }
};

// One request in flight, owning every curl resource it uses.
struct Transfer {
    EasyHandle easy;
    HeaderList headers;
    MimeHandle mime;
    std::string post_body;
    std::vector<std::unique_ptr<PartReader>> readers;
    // Handed to curl as CURLOPT_ERRORBUFFER, which needs CURL_ERROR_SIZE bytes. Zeroing it lets
    // describe tell whether curl wrote a message.
    char error_text[CURL_ERROR_SIZE] = {};
    std::optional<std::chrono::milliseconds> timeout;
    BodySink sink;
    std::function<void(StreamOutcome)> done;
    bool aborted = false;

    // Stays 0 until a status line has arrived, which is what StreamOutcome::responded() tests.
    long status() const {
        long code = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    // Runs on the engine thread for each received piece and passes the sink the status known at
    // that moment.
    static size_t on_body(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        std::size_t n = size * count;
        if (!t->sink(t->status(), std::string_view(data, n))) {
            t->aborted = true;
            return 0;  // anything but n aborts the transfer
        }
        return n;
    }

    // A timeout with a configured limit becomes the readable text. Otherwise it uses curl's
    // detailed buffer message, falls back to the generic text for the code, and strips trailing CR
    // and LF.
    std::string describe(CURLcode code) const {
        if (code == CURLE_OPERATION_TIMEDOUT && timeout) return timed_out_text(*timeout);
        std::string text = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
};

bool has_header(const std::vector<Header>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const Header& h) { return equals_ignoring_ascii_case(h.name, name); });
}

// Drives every transfer of the process on one thread. Never destroyed, like the
// shared runtime: transfers may still be in flight when the process exits.
class Engine {
public:
    // A function-local static, so start runs once even with concurrent callers. A failed start is
    // kept too, and every later call returns the same error without retrying.
    static Result<Engine*> instance() {
        static Result<Engine*> engine = start();
        return engine;
    }

    // May be called from any thread. The wakeup interrupts curl_multi_poll, so the new transfer is
    // added at once instead of after up to one second.
    void submit(std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(m_mutex);
            m_incoming.push_back(std::move(transfer));
        }
        curl_multi_wakeup(m_multi);
    }

private:
    static Result<Engine*> start() {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return fail("HTTP client could not be initialised");
        CURLM* multi = curl_multi_init();
        if (!multi) return fail("HTTP client could not be initialised");
        auto* engine = new Engine(multi);  // deliberately leaked, see above
        engine->m_thread = std::thread([engine] { engine->run(); });
        engine->m_thread.detach();
        return engine;
    }

    explicit Engine(CURLM* multi) : m_multi(multi) {}

    // Each pass moves queued transfers into the multi handle and lets curl do its work. It then
    // takes finished transfers out of m_active and polls for up to 1000 ms. A transfer the multi
    // handle refuses is finished at once with CURLE_FAILED_INIT.
    void run() {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> incoming;
            {
                std::lock_guard lock(m_mutex);
                incoming.swap(m_incoming);
            }
            for (auto& t : incoming) {
                CURL* easy = t->easy.get();
                if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
                    finish(std::move(t), CURLE_FAILED_INIT);
                    continue;
                }
                m_active.emplace(easy, std::move(t));
            }
            int running = 0;
            curl_multi_perform(m_multi, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(m_multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* easy = msg->easy_handle;
                CURLcode code = msg->data.result;
                // The easy handle leaves the multi handle before finish destroys the Transfer that
                // owns it.
                curl_multi_remove_handle(m_multi, easy);
                auto it = m_active.find(easy);
                if (it == m_active.end()) continue;
                auto transfer = std::move(it->second);
                m_active.erase(it);
                finish(std::move(transfer), code);
            }
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
    }

    // Reads status and aborted before calling done. An exception from done is logged, so the
    // engine thread keeps running. The Transfer, with its easy handle, is freed when t goes out of
    // scope.
    static void finish(std::unique_ptr<Transfer> t, CURLcode code) {
        StreamOutcome outcome;
        outcome.status = t->status();
        outcome.aborted = t->aborted;
        if (code != CURLE_OK) outcome.error = t->describe(code);
        try {
            t->done(std::move(outcome));
        } catch (const std::exception& e) {
            std::cerr << "[net] completion handler failed: " << e.what() << '\n';
        }
    }

    CURLM* m_multi;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Transfer>> m_incoming;
    std::map<CURL*, std::unique_ptr<Transfer>> m_active;
};

// Quotes, CR and LF are percent-encoded inside the quoted names, as browsers
// do, so a name can never end the header or start another.
std::string quoted_form_value(const std::string& value) {
    std::string out;
    // For example, a"b becomes a%22b, and a name with a line break keeps it only as %0A.
    for (char c : value) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// Dereferences file_name, so it is called only for parts that have one.
std::string disposition_header(const FormPart& part) {
    return "Content-Disposition: form-data; name=\"" + quoted_form_value(part.name) + "\"; filename=\"" +
           quoted_form_value(*part.file_name) + "\"";
}

// Takes the request by non-const reference because a RawBody's bytes are moved into the transfer.
Result<std::unique_ptr<Transfer>> prepare(const ClientOptions& options, Request& request) {
    auto t = std::make_unique<Transfer>();
    t->easy.reset(curl_easy_init());
    if (!t->easy) return fail("HTTP client could not create a request");
    CURL* h = t->easy.get();

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->error_text);
    // Keeps curl from raising signals, which in a multi-threaded process could reach any thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.total_timeout)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout->count()));
    t->timeout = options.total_timeout;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    // The Transfer lives on the heap and only its unique_ptr moves, so this pointer stays valid
    // for the whole transfer.
    curl_easy_setopt(h, CURLOPT_WRITEDATA, t.get());
    // curl sends a request again, unasked, when a kept-alive connection drops
    // before the answer; a submission or an upload would then reach the peer
    // twice. Only requests that are safe to repeat may use a kept connection.
    if (request.method != "GET" && request.method != "HEAD") curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);

    curl_slist* list = nullptr;
    // curl_slist_append returns null on failure and leaves the old list intact, so list keeps the
    // entries added so far.
    auto append = [&](const std::string& line) -> bool {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next) return false;
        list = next;
        return true;
    };
    bool headers_ok = true;
    for (const auto& header : request.headers) {
        // A colon in a name, or CR or LF in either part, could split one header into two lines, so
        // the request is refused.
        if (header.name.find_first_of(":\r\n") != std::string::npos ||
            header.value.find_first_of("\r\n") != std::string::npos)
            return fail("HTTP client refused a malformed header");
        // "Name;" is curl's way of sending a header with an empty value.
        headers_ok = headers_ok && append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    // No 100-continue round trip before large bodies.
    if (!has_header(request.headers, "Expect")) headers_ok = headers_ok && append("Expect:");
    // Ownership passes to the transfer before the out-of-memory check, so a partial list is freed
    // along with it.
    t->headers.reset(list);
    if (!headers_ok) return fail("HTTP client ran out of memory");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, t->headers.get());

    // curl does not copy POSTFIELDS, so the bytes move into the transfer to outlive the call.
    // Setting the size first sends bodies that contain NUL bytes in full.
    if (auto* raw = std::get_if<RawBody>(&request.body)) {
        t->post_body = std::move(raw->bytes);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->post_body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, t->post_body.data());
    } else if (auto* form = std::get_if<MultipartBody>(&request.body)) {
        t->mime.reset(curl_mime_init(h));
        if (!t->mime) return fail("HTTP client ran out of memory");
        for (auto& part : form->parts) {
            curl_mimepart* p = curl_mime_addpart(t->mime.get());
            if (!p) return fail("HTTP client ran out of memory");
            curl_mime_name(p, part.name.c_str());
            auto reader = std::make_unique<PartReader>();
            // A part without data reads from an empty string rather than a null pointer.
            reader->data = part.data ? part.data : std::make_shared<const std::string>();
            curl_mime_data_cb(p, static_cast<curl_off_t>(reader->data->size()), &PartReader::read, &PartReader::seek,
                              nullptr, reader.get());
            t->readers.push_back(std::move(reader));
            if (part.file_name) {
                // Written by hand: given a file name, curl would guess a content
                // type from its extension, and the part must carry none.
                HeaderList disposition(curl_slist_append(nullptr, disposition_header(part).c_str()));
                if (!disposition) return fail("HTTP client ran out of memory");
                // The last argument hands the list to curl, hence release().
                curl_mime_headers(p, disposition.release(), 1);
            }
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, t->mime.get());
    }
    // Setting POSTFIELDS or MIMEPOST switches curl to POST, so a GET with a body restores its
    // verb. A POST without a body gets an empty body with length 0. Every other method is sent as
    // given.
    if (request.method == "GET") {
        if (!std::holds_alternative<std::monostate>(request.body)) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    } else if (request.method == "POST") {
        if (std::holds_alternative<std::monostate>(request.body)) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        }
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    return t;
}

}  // namespace

Result<Client> Client::create(ClientOptions options) {
    auto engine = Engine::instance();
    if (!engine) return fail(engine.error());
    return Client(std::move(options));
}

// prepare runs even when the engine failed. On either failure done runs at once on the calling
// thread, with status 0 and the error text.
void Client::stream(Request request, BodySink sink, std::function<void(StreamOutcome)> done) const {
    auto engine = Engine::instance();
    auto transfer = prepare(m_options, request);
    if (!engine || !transfer) {
        StreamOutcome outcome;
        outcome.error = !engine ? engine.error() : transfer.error();
        done(std::move(outcome));
        return;
    }
    (*transfer)->sink = std::move(sink);
    (*transfer)->done = std::move(done);
    (*engine)->submit(std::move(*transfer));
}

// With limit 8 MiB and 10 bytes of room left, a 20-byte piece fails the check and aborts the
// transfer. The subtraction cannot wrap, because body never exceeds limit.
void Client::send(Request request, std::function<void(Result<Response>)> done) const {
    struct Collected {
        std::string body;
        bool too_large = false;
    };
    auto collected = std::make_shared<Collected>();
    const std::size_t limit = m_options.answer_limit;
    stream(
        std::move(request),
        [collected, limit](long, std::string_view piece) {
            if (piece.size() > limit - collected->body.size()) {
                collected->too_large = true;
                std::string().swap(collected->body);  // given back now, not when the transfer is gone
                return false;
            }
            collected->body.append(piece);
            return true;
        },
        [collected, limit, done = std::move(done)](StreamOutcome outcome) {
            // Checked first because the sink's abort makes curl report a write error, and the size
            // message replaces it.
            if (collected->too_large) return done(fail(answer_too_large_text(limit)));
            if (outcome.error) return done(fail(*outcome.error));
            done(Response{outcome.status, std::move(collected->body)});
        });
}

// 8 << 20 gives "8 MiB", while 1,500,000 is not a whole number of MiB and gives "1500000 bytes".
std::string answer_too_large_text(std::size_t limit) {
    constexpr std::size_t mib = 1u << 20;
    if (limit % mib == 0) return "answer larger than " + std::to_string(limit / mib) + " MiB";
    return "answer larger than " + std::to_string(limit) + " bytes";
}

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        // Limits letters and digits to ASCII, whatever the locale. For example, "a b/é" in UTF-8
        // becomes "a%20b%2F%C3%A9".
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::optional<UrlParts> parse_url(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    // A text curl does not accept as a URL with flags 0, or one without a scheme or host, yields
    // nullopt.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::nullopt;
    CurlString scheme_owner(scheme);
    if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return std::nullopt;
    CurlString host_owner(host);
    return UrlParts{ascii_lower(scheme), ascii_lower(host)};
}

// 120,000 ms gives "2 minutes", 1,000 ms gives "1 second" and 1,500 ms gives "1500 milliseconds".
std::string timed_out_text(std::chrono::milliseconds limit) {
    auto counted = [](long long n, const char* unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); };
    const long long ms = limit.count();
    std::string span = ms >= 60'000 && ms % 60'000 == 0 ? counted(ms / 60'000, "minute")
                       : ms >= 1'000 && ms % 1'000 == 0 ? counted(ms / 1'000, "second")
                                                        : counted(ms, "millisecond");
    return "The service did not answer within " + span + ".";
}

bool is_secure_or_loopback(const std::string& url) {
    auto parts = parse_url(url);
    if (!parts) return false;
    if (parts->scheme == "https") return true;
    return parts->scheme == "http" &&
           (parts->host == "127.0.0.1" || parts->host == "localhost" || parts->host == "[::1]");
}

}  // namespace zelt::net

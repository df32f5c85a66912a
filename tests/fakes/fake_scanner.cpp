/*
 * Serves a scripted HTTP service on a LoopbackServer and records every GET and POST it receives.
 * Both handlers reduce the request to a RecordedRequest, then handle() picks the next reply
 * scripted under "METHOD target" and appends the record to the log. script() and count() build the
 * same key through key(), so test paths and received targets meet in one form. Scripts, reply
 * counters and the log are shared with the server's threads and touched only under m_mutex.
 */
#include "fakes/fake_scanner.hpp"

#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

#include "lib/text.hpp"

namespace zelt::fakes {
namespace {

// find gives npos when there is no '?', and substr(0, npos) keeps the whole target.
std::string without_query(const std::string& target) { return target.substr(0, target.find('?')); }

RecordedRequest record_of(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.target = without_query(req.target);
    // Lower-cased names let header() and has_header() match case-insensitively; the multimap keeps
    // repeated headers.
    for (const auto& [name, value] : req.headers) r.headers.emplace(ascii_lower(name), value);
    return r;
}

}  // namespace

// An absent header and an empty one both give ""; has_header() tells them apart.
std::string RecordedRequest::header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
}

FakeScanner::FakeScanner() {
    auto& http = m_server.http();
    // The ".*" pattern sends every GET path to handle(), which answers unscripted ones with 404.
    http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, record_of(req)); });
    http.Post(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        RecordedRequest record = record_of(req);
        if (req.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& part) {
                    // Each part header opens a new record with size 0; the data callback below
                    // always appends to the newest one.
                    record.parts.push_back({part.name, part.filename, part.content_type, 0, {}});
                    return true;
                },
                [&](const char* data, std::size_t length) {
                    auto& part = record.parts.back();
                    part.size += length;
                    // Only the first 64 bytes are kept: chunks of 50 then 30 bytes store 50, then
                    // min(30, 14) = 14, and later chunks only grow size.
                    if (part.head.size() < 64)
                        part.head.append(data, std::min<std::size_t>(length, 64 - part.head.size()));
                    return true;
                });
        } else {
            reader([&](const char* data, std::size_t length) {
                record.body.append(data, length);
                return true;
            });
        }
        handle(req, res, std::move(record));
    });
    m_server.start();
}

std::string FakeScanner::key(const std::string& method, const std::string& path) const {
    // "//upload/big" loses one slash and becomes "/upload/big"; "/urls" becomes "/api/v3/urls",
    // the target form record_of() stores.
    std::string target = path.rfind("//", 0) == 0 ? path.substr(1) : "/api/v3" + path;
    return method + " " + target;
}

void FakeScanner::script(const std::string& method, const std::string& path, std::vector<Reply> replies) {
    std::lock_guard lock(m_mutex);
    auto k = key(method, path);
    m_scripts[k] = std::move(replies);
    // Rescripting a route restarts its replies from the first.
    m_used[k] = 0;
}

void FakeScanner::handle(const httplib::Request&, httplib::Response& res, RecordedRequest record) {
    Reply reply{404, R"({"error":{"code":"NotFoundError","message":"not scripted"}})", {}, false};
    {
        std::lock_guard lock(m_mutex);
        auto k = record.method + " " + record.target;
        // The empty check keeps size() - 1 from wrapping when a route was scripted with no
        // replies.
        if (auto it = m_scripts.find(k); it != m_scripts.end() && !it->second.empty()) {
            auto& used = m_used[k];
            // Clamping repeats the last reply: with two replies, requests 1, 2 and 3 get replies
            // 0, 1 and 1.
            reply = it->second[std::min(used, it->second.size() - 1)];
            ++used;
        }
        // Unscripted requests are logged too, so count() includes the 404s.
        m_requests.push_back(std::move(record));
    }
    // The delay runs after the lock is released, so a slow reply does not hold up other requests
    // or requests().
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    res.status = reply.status;
    if (!reply.location.empty()) res.set_header("Location", reply.location);
    // endless is tested before drop, so it wins when both are set.
    if (reply.endless) {
        res.set_chunked_content_provider("application/json", [body = reply.body](std::size_t, httplib::DataSink& sink) {
            while (sink.write(body.data(), body.size())) {
            }
            return false;
        });
        return;
    }
    if (reply.drop) {
        // The announced 1024-byte length is never sent: the provider fails at once, so the
        // connection closes after the headers.
        res.set_content_provider(1024, "application/json",
                                 [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
    }
    res.set_content(reply.body, "application/json");
}

// Returns a copy, so callers can inspect it while server threads keep appending.
std::vector<RecordedRequest> FakeScanner::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t FakeScanner::count(const std::string& method, const std::string& path) const {
    auto k = key(method, path);
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_requests.begin(), m_requests.end(), [&](const RecordedRequest& r) {
        return r.method + " " + r.target == k;
    }));
}

// harmless and undetected are fixed at 60 and 10; results_json must be valid JSON or parse throws.
std::string completed_analysis(int malicious, int suspicious, const std::string& results_json) {
    nlohmann::json body = {
        {"data",
         {{"id", "analysis"},
          {"attributes",
           {{"status", "completed"},
            {"stats", {{"malicious", malicious}, {"suspicious", suspicious}, {"harmless", 60}, {"undetected", 10}}},
            {"results", nlohmann::json::parse(results_json)}}}}}};
    return body.dump();
}

std::string queued_analysis() { return R"({"data":{"attributes":{"status":"queued"}}})"; }

std::string analysis_id_body(const std::string& id) { return nlohmann::json{{"data", {{"id", id}}}}.dump(); }

}  // namespace zelt::fakes

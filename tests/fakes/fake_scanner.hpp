#pragma once
// A local stand-in for the malware-scanning service: every method and path is
// scripted by the test, and every request is recorded.
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/loopback_server.hpp"

namespace zelt::fakes {

struct Reply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
    // Sends the status line and headers, then closes the connection before
    // the announced body.
    bool drop = false;
    std::string location{};  // a Location header, for redirects
    // Sends the body again and again until the client goes.
    bool endless = false;
};

struct RecordedPart {
    std::string name;
    std::string file_name;
    std::string content_type;
    std::size_t size = 0;
    std::string head;  // the first bytes of the part's content
};

struct RecordedRequest {
    std::string method;
    std::string target;                               // as sent, still percent-encoded
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;                                 // non-multipart bodies
    std::vector<RecordedPart> parts;                  // multipart bodies

    std::string header(const std::string& lower_name) const;
    bool has_header(const std::string& lower_name) const { return headers.count(lower_name) != 0; }
};

class FakeScanner {
public:
    FakeScanner();

    // The service's base address, ".../api/v3".
    std::string base_url() const { return m_server.origin() + "/api/v3"; }
    std::string origin() const { return m_server.origin(); }

    // Replies to one method and path (relative to base_url(), or absolute when
    // it starts with "//", e.g. "//upload/big" for an upload address), used in
    // order; the last one repeats. Unscripted requests get 404.
    void script(const std::string& method, const std::string& path, std::vector<Reply> replies);

    std::vector<RecordedRequest> requests() const;
    std::size_t count(const std::string& method, const std::string& path) const;

private:
    void handle(const httplib::Request& req, httplib::Response& res, RecordedRequest record);
    std::string key(const std::string& method, const std::string& path) const;

    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<Reply>> m_scripts;
    std::map<std::string, std::size_t> m_used;
    std::vector<RecordedRequest> m_requests;
    LoopbackServer m_server;
};

// A completed analysis with the given counts and result map.
std::string completed_analysis(int malicious, int suspicious, const std::string& results_json = "{}");
std::string queued_analysis();
std::string analysis_id_body(const std::string& id);

}  // namespace zelt::fakes

/*
 * Helpers for talking to the service in tests. TempDir gives each test its own scratch directory
 * and deletes it afterwards. CloudClient sends requests over loopback and turns every response
 * into a Reply. error_message then pulls the service's error text out of a Reply. The account and
 * rpc helpers add the query key k to each request, and the tests rely on that to reach key-checked
 * endpoints.
 */
#pragma once
// Test helpers: a temporary data directory and a loopback client that speaks
// the account and document protocol like the browser client does.
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace zelt::local_cloud::testing {

using Json = nlohmann::json;

// Every document name and rpc path uses this project id, and cloud_process.hpp passes the same
// value to the service as --project.
inline constexpr const char* k_project = "demo-zelt";

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp replaces the trailing XXXXXX in place and creates the directory, so pattern must
        // be a writable buffer, which pattern.data() provides.
        std::string pattern = (std::filesystem::temp_directory_path() / "zelt-cloud-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // Removal errors go into ec and are dropped, so the destructor never throws even if the
        // directory is already gone.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// A status of 0 means no response arrived, because wrap returns the defaults untouched. raw keeps
// the text, and body holds its parse.
struct Reply {
    int status = 0;
    Json body;
    httplib::Headers headers;
    std::string raw;
};

class CloudClient {
public:
    // The read time-out is in seconds. Calls that may be slow go through patient().
    explicit CloudClient(int port) : m_http("127.0.0.1", port) { m_http.set_read_timeout(30); }

    // For calls whose speed is not what a test checks: sending and waiting
    // take as long as the service needs, bounded by the test's own time-out.
    CloudClient& patient() {
        m_http.set_read_timeout(3600);
        m_http.set_write_timeout(3600);
        return *this;
    }

    Reply post(const std::string& path, const std::string& body, const std::string& token = {},
               const std::string& origin = {}, const char* type = "text/plain", httplib::Headers h = {}) {
        // A non-empty token is sent as a Bearer Authorization header, and an Origin header is
        // added only when one is given.
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        if (!origin.empty()) h.emplace("Origin", origin);
        return wrap(m_http.Post(path, h, body, type));
    }
    Reply post_json(const std::string& path, const Json& body, const std::string& token = {}, httplib::Headers h = {}) {
        // The JSON text is sent with a text/plain content type, not application/json.
        return post(path, body.dump(), token, {}, "text/plain", std::move(h));
    }
    Reply get(const std::string& path, const std::string& token = {}) {
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        return wrap(m_http.Get(path, h));
    }
    Reply patch(const std::string& path, const Json& body, const std::string& token = {}) {
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        return wrap(m_http.Patch(path, h, body.dump(), "application/json"));
    }
    Reply options(const std::string& path, const std::string& origin) {
        return wrap(m_http.Options(path, {{"Origin", origin}, {"Access-Control-Request-Method", "POST"}}));
    }

    // Account calls.
    Reply account(const std::string& method, const Json& body, httplib::Headers h = {}) {
        // The query key k matches the --api-key k that CloudProcess starts the service with.
        return post_json("/identitytoolkit.googleapis.com/v1/accounts:" + method + "?key=k", body, {}, std::move(h));
    }
    // Document RPCs: "commit", "batchGet", or "<parent>:runQuery" forms.
    Reply rpc(const std::string& suffix, const Json& body, const std::string& token) {
        return post_json(
            std::string("/v1/projects/") + k_project + "/databases/(default)/documents" + suffix + "?key=k", body,
            token);
    }

    static std::string name(const std::string& path) {
        return std::string("projects/") + k_project + "/databases/(default)/documents/" + path;
    }

private:
    static Reply wrap(const httplib::Result& r) {
        Reply out;
        if (!r) return out;
        out.status = r->status;
        out.raw = r->body;
        out.headers = r->headers;
        // Because exceptions are turned off, a body that is not JSON, such as an HTML page, gives
        // a discarded value instead of throwing.
        out.body = Json::parse(r->body, nullptr, false);
        return out;
    }
    httplib::Client m_http;
};

inline std::string error_message(const Reply& r) {
    // value("message", "") falls back to empty when the error has no message, and any body that is
    // not an object with an error member also gives empty.
    if (r.body.is_object() && r.body.contains("error")) return r.body["error"].value("message", "");
    return {};
}

}  // namespace zelt::local_cloud::testing

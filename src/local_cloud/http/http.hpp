#pragma once
// The service's view of HTTP, independent of the server library, so that the
// routing and every handler can be driven directly.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelt::local_cloud {

struct HttpRequest {
    std::string method;
    std::string path;  // percent-decoded
    std::multimap<std::string, std::string> query;
    std::string body;
    std::string authorization;
    std::string origin;  // empty when the request carries none
    std::string locale;  // X-Firebase-Locale: the language of the asking page, if named
};

struct HttpReply {
    int status = 200;
    std::string content_type = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

inline HttpReply json_reply(int status, const nlohmann::json& body) {
    return HttpReply{status, "application/json; charset=utf-8", body.dump(), {}};
}

// The account protocol's error: HTTP 400, the code in error.message.
inline HttpReply account_error(const std::string& message) {
    return json_reply(400, {{"error",
                             {{"code", 400},
                              {"message", message},
                              {"errors", {{{"message", message}, {"domain", "global"}, {"reason", "invalid"}}}}}}});
}

inline const char* rpc_status_name(int status) {
    switch (status) {
        case 400: return "INVALID_ARGUMENT";
        case 401: return "UNAUTHENTICATED";
        case 403: return "PERMISSION_DENIED";
        case 404: return "NOT_FOUND";
        case 409: return "ALREADY_EXISTS";
        case 413: return "INVALID_ARGUMENT";
        case 415: return "INVALID_ARGUMENT";
        case 429: return "RESOURCE_EXHAUSTED";
        case 431: return "INVALID_ARGUMENT";
        case 503: return "UNAVAILABLE";
        case 501: return "UNIMPLEMENTED";
        default: return "INTERNAL";
    }
}

// The document protocol's error: the HTTP status carries the code.
inline HttpReply rpc_error(int status, const std::string& message) {
    return json_reply(status,
                      {{"error", {{"code", status}, {"message", message}, {"status", rpc_status_name(status)}}}});
}

}  // namespace zelt::local_cloud

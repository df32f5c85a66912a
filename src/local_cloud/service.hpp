#pragma once
// Routes requests to the account and document endpoints, applies the origin
// rule and the cross-origin headers, and checks ID tokens for documents.
#include <cstddef>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>

#include "lib/result.hpp"
#include "local_cloud/accounts/accounts.hpp"
#include "local_cloud/documents/documents.hpp"
#include "local_cloud/http/http.hpp"
#include "local_cloud/storage/store.hpp"

namespace zelt::local_cloud {

struct ServiceConfig {
    std::string data_dir;
    std::string project_id;
    std::string allowed_origin;
    std::string api_key;  // empty: the installation's own, from cloud-api.key
    std::size_t max_body_bytes = 4 * 1024 * 1024;
    AccountSettings accounts;  // its project_id is taken from above
};

class Service {
public:
    // Creates the data directory (0700), the database, the keys and the outbox.
    static Result<std::unique_ptr<Service>> open(ServiceConfig config);

    // Where the service is reached, for the links in reset mail.
    void set_public_base(std::string base) { m_public_base = std::move(base); }
    const ServiceConfig& config() const { return m_config; }

    HttpReply handle(const HttpRequest& request);

    Service(ServiceConfig config, std::unique_ptr<Store> store, std::string key);

private:
    HttpReply route(const HttpRequest& request);
    HttpReply documents_route(const HttpRequest& request, const std::string& rest);
    // Empty when the request may go on, else the refusal.
    std::optional<HttpReply> check_api_key(const HttpRequest& request) const;
    void add_cors(HttpReply& reply, bool preflight) const;

    ServiceConfig m_config;
    std::unique_ptr<Store> m_store;
    std::string m_public_base;
    Accounts m_accounts;
    Documents m_documents;
    // Large bodies are parsed a few at a time: each may cost tens of MiB
    // while parsed, and their writes take turns at the store anyway.
    std::counting_semaphore<> m_large_bodies{4};
};

}  // namespace zelt::local_cloud

#pragma once
// The document endpoints (commit, batchGet, runQuery, GET, PATCH) for one
// signed-in account, under the access rule: an account reads and writes only
// documents under users/{its uid}.
#include <string>

#include "local_cloud/http/http.hpp"
#include "local_cloud/storage/store.hpp"

namespace zelt::local_cloud {

class Documents {
public:
    Documents(Store& store, std::string project_id) : m_store(store), m_project(std::move(project_id)) {}

    HttpReply commit(const std::string& uid, const std::string& body);
    HttpReply batch_get(const std::string& uid, const std::string& body);
    // parent_path: "" for the root, else a document path ("users/U").
    HttpReply run_query(const std::string& uid, const std::string& parent_path, const std::string& body);
    HttpReply get(const std::string& uid, const std::string& path);
    // Create or replace the whole document (no mask).
    HttpReply patch(const std::string& uid, const std::string& path, const std::string& body);

private:
    nlohmann::json describe(const StoredDocument& doc) const;
    void append_document(std::string& out, const DocumentText& doc) const;

    Store& m_store;
    std::string m_project;
};

// True when `path` (a document or a collection's parent) lies in users/{uid}.
bool owned_by(const std::string& path, const std::string& uid);

}  // namespace zelt::local_cloud

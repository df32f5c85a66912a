#pragma once
// Readers of request bodies and resource names. They trust nothing: every
// member is checked for kind and size, and anything off is InvalidInput.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_cloud/protocol/values.hpp"

namespace zelt::local_cloud {

// A protocol feature this service does not offer (answered as unimplemented).
struct Unsupported {
    std::string message;
};

// A JSON object, nested at most a fixed depth.
Json read_json_object(std::string_view body);
// application/x-www-form-urlencoded; the last of repeated names wins.
std::map<std::string, std::string> read_form(std::string_view body);
std::string percent_decode(std::string_view text, bool plus_is_space);

// An HTTP request target ("/path?query"): the path percent-decoded, the
// query's names and values decoded as a form's are, repeated names kept.
struct RequestTarget {
    std::string path;
    std::multimap<std::string, std::string> query;
};
RequestTarget read_request_target(std::string_view target);

// Optional members of an object, of the stated kind or absent.
std::optional<std::string> string_member(const Json& object, const char* name);
std::optional<bool> bool_member(const Json& object, const char* name);

// "projects/<p>/databases/(default)/documents" + "/<collection>/<id>..." ->
// the path after "documents/". An even number of non-empty segments.
std::string read_document_name(std::string_view name, std::string_view project_id);
// The same rules for a path alone ("users/U/progress/data").
void check_document_path(std::string_view path);
std::string document_name(std::string_view project_id, std::string_view path);
std::string documents_root(std::string_view project_id);

struct Transform {
    FieldPath path;  // only setToServerValue REQUEST_TIME exists here
};

struct Write {
    bool is_delete = false;
    // Only checks its precondition: a transaction's proof that a document it
    // read but did not write is still as it was read.
    bool is_verify = false;
    std::string path;
    Json fields = Json::object();
    std::optional<std::vector<FieldPath>> mask;
    std::vector<Transform> transforms;
    std::optional<bool> must_exist;  // currentDocument.exists
    // currentDocument.updateTime: the document exists and was last written then.
    std::optional<Timestamp> update_time;
};

std::vector<Write> read_commit(const Json& body, std::string_view project_id);
std::vector<std::string> read_batch_get(const Json& body, std::string_view project_id);

struct Order {
    FieldPath field;  // {"__name__"} orders by document name
    bool descending = false;
};

struct Query {
    std::string collection_id;
    std::vector<Order> order;
    std::optional<std::int64_t> limit;
};

Query read_run_query(const Json& body);

}  // namespace zelt::local_cloud

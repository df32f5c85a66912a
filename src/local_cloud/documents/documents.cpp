#include "local_cloud/documents/documents.hpp"

#include <chrono>

#include "local_cloud/protocol/values.hpp"
#include "local_cloud/protocol/wire.hpp"

namespace zelt::local_cloud {

namespace {

using Json = nlohmann::json;

constexpr const char* k_denied = "Missing or insufficient permissions.";

// Carries a finished error reply out of a commit, rolling it back.
struct Refusal {
    HttpReply reply;
};

std::int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

template <class F>
HttpReply guarded(F&& handler) {
    try {
        return handler();
    } catch (const InvalidInput& e) {
        return rpc_error(400, e.message);
    } catch (const Unsupported& e) {
        return rpc_error(501, e.message);
    }
}

bool is_name_order(const Order& o) { return o.field.size() == 1 && o.field[0] == "__name__"; }

}  // namespace

bool owned_by(const std::string& path, const std::string& uid) {
    const std::string home = "users/" + uid;
    return !uid.empty() && (path == home || path.rfind(home + "/", 0) == 0);
}

Json Documents::describe(const StoredDocument& doc) const {
    return Json{{"name", document_name(m_project, doc.path)},
                {"fields", doc.fields},
                {"createTime", format_timestamp(doc.create_us)},
                {"updateTime", format_timestamp(doc.update_us)}};
}

HttpReply Documents::commit(const std::string& uid, const std::string& body) {
    return guarded([&] {
        const auto writes = read_commit(read_json_object(body), m_project);
        for (const auto& w : writes)
            if (!owned_by(w.path, uid)) return rpc_error(403, k_denied);

        Json results = Json::array();
        std::string commit_time;
        try {
            m_store.commit([&](DocumentWriter& db, std::int64_t at) {
                commit_time = format_timestamp(at);
                for (const auto& w : writes) {
                    auto existing = db.get(w.path);
                    if (w.must_exist == true && !existing)
                        throw Refusal{rpc_error(404, "No document to update: " + document_name(m_project, w.path))};
                    if (w.must_exist == false && existing)
                        throw Refusal{rpc_error(409, "Document already exists: " + document_name(m_project, w.path))};
                    if (w.is_delete) {
                        db.erase(w.path);
                        results.push_back(Json{{"updateTime", commit_time}});
                        continue;
                    }
                    StoredDocument doc{w.path, Json::object(), at, at};
                    if (existing) doc.create_us = existing->create_us;
                    if (w.mask) {
                        if (existing) doc.fields = std::move(existing->fields);
                        for (const auto& path : *w.mask) {
                            if (const Json* v = find_field(w.fields, path)) set_field(doc.fields, path, *v);
                            else erase_field(doc.fields, path);
                        }
                    } else {
                        doc.fields = w.fields;
                    }
                    Json transform_results = Json::array();
                    for (const auto& t : w.transforms) {
                        set_field(doc.fields, t.path, Json{{"timestampValue", commit_time}});
                        transform_results.push_back(Json{{"timestampValue", commit_time}});
                    }
                    db.put(doc);
                    Json result = {{"updateTime", commit_time}};
                    if (!w.transforms.empty()) result["transformResults"] = std::move(transform_results);
                    results.push_back(std::move(result));
                }
            });
        } catch (Refusal& refusal) {
            return std::move(refusal.reply);
        }
        return json_reply(200, {{"writeResults", std::move(results)}, {"commitTime", commit_time}});
    });
}

HttpReply Documents::batch_get(const std::string& uid, const std::string& body) {
    return guarded([&] {
        const auto paths = read_batch_get(read_json_object(body), m_project);
        for (const auto& p : paths)
            if (!owned_by(p, uid)) return rpc_error(403, k_denied);
        const std::string read_time = format_timestamp(now_us());
        Json out = Json::array();
        for (const auto& p : paths) {
            if (const auto doc = m_store.document(p))
                out.push_back(Json{{"found", describe(*doc)}, {"readTime", read_time}});
            else
                out.push_back(Json{{"missing", document_name(m_project, p)}, {"readTime", read_time}});
        }
        return json_reply(200, out);
    });
}

HttpReply Documents::run_query(const std::string& uid, const std::string& parent_path, const std::string& body) {
    return guarded([&] {
        if (!parent_path.empty()) check_document_path(parent_path);
        const Query query = read_run_query(read_json_object(body));
        if (!owned_by(parent_path, uid)) return rpc_error(403, k_denied);

        const std::string collection =
            parent_path.empty() ? query.collection_id : parent_path + "/" + query.collection_id;

        // Ties end on the name, in the direction of the last term, as the client expects.
        std::vector<DocumentOrder> order;
        for (const auto& o : query.order) order.push_back(DocumentOrder{o.field, is_name_order(o), o.descending});
        if (order.empty() || !order.back().by_name)
            order.push_back(DocumentOrder{{}, true, !order.empty() && order.back().descending});
        const auto docs = m_store.query(collection, order, query.limit);

        // The stored fields are already the normalised JSON text: spliced in,
        // not parsed and written again.
        const std::string read_time = format_timestamp(now_us());
        std::string out = "[";
        for (const auto& d : docs) {
            if (out.size() > 1) out += ',';
            out += R"({"document":{"createTime":")" + format_timestamp(d.create_us) + R"(","fields":)";
            out += d.fields_json;
            out += R"(,"name":)" + Json(document_name(m_project, d.path)).dump();
            out += R"(,"updateTime":")" + format_timestamp(d.update_us) + R"("},"readTime":")" + read_time + "\"}";
        }
        if (docs.empty()) out += R"({"readTime":")" + read_time + "\"}";
        out += ']';
        return HttpReply{200, "application/json; charset=utf-8", std::move(out), {}};
    });
}

HttpReply Documents::get(const std::string& uid, const std::string& path) {
    return guarded([&] {
        check_document_path(path);
        if (!owned_by(path, uid)) return rpc_error(403, k_denied);
        const auto doc = m_store.document(path);
        if (!doc) return rpc_error(404, "Document \"" + document_name(m_project, path) + "\" not found.");
        return json_reply(200, describe(*doc));
    });
}

HttpReply Documents::patch(const std::string& uid, const std::string& path, const std::string& body) {
    return guarded([&] {
        check_document_path(path);
        const Json req = read_json_object(body);
        for (const auto& [key, value] : req.items())
            if (key != "fields" && key != "name" && key != "createTime" && key != "updateTime")
                throw InvalidInput{"unknown document member " + key};
        if (const auto name = string_member(req, "name"); name && read_document_name(*name, m_project) != path)
            throw InvalidInput{"the document name does not match the address"};
        Json fields = normalize_fields(req.contains("fields") ? req["fields"] : Json());
        if (!owned_by(path, uid)) return rpc_error(403, k_denied);

        StoredDocument stored;
        m_store.commit([&](DocumentWriter& db, std::int64_t at) {
            const auto existing = db.get(path);
            stored = StoredDocument{path, std::move(fields), existing ? existing->create_us : at, at};
            db.put(stored);
        });
        return json_reply(200, describe(stored));
    });
}

}  // namespace zelt::local_cloud

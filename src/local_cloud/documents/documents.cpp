/*
 * Serves the document endpoints over a Store. Each handler parses and checks its request, applies
 * the users/{uid} rule through owned_by, then reads or writes and builds the JSON answer. Writes
 * go through m_store.commit, whose callback gets a writer and the commit time; refusals leave that
 * callback as a thrown Refusal. Reads splice the stored field text straight into the answer with
 * append_document, and fits_answer checks each document first so that no answer passes 32 MiB.
 * guarded turns InvalidInput into a 400 reply and Unsupported into a 501 reply.
 */
#include "local_cloud/documents/documents.hpp"

#include <chrono>

#include "local_cloud/protocol/values.hpp"
#include "local_cloud/protocol/wire.hpp"

namespace zelt::local_cloud {

namespace {

using Json = nlohmann::json;

constexpr const char* k_denied = "Missing or insufficient permissions.";

// The hosted service's limits on one document.
constexpr std::size_t k_max_document_bytes = 1'048'576;
constexpr int k_max_document_depth = 20;
// One answer is built whole before it leaves; past this it is refused, so
// no request costs more (a document at the size limit still fits).
constexpr std::size_t k_max_answer_bytes = 32 * 1024 * 1024;
// A document's name, times and framing in an answer, beside its fields.
constexpr std::size_t k_answer_framing_bytes = 256;

// Carries a finished error reply out of a commit, rolling it back.
struct Refusal {
    HttpReply reply;
};

std::int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Other exception types are not caught here and pass out of the handler.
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

// What the hosted service answers a failed precondition of a transaction.
HttpReply stale_read(const std::string& name) {
    const std::string message = "The document " + name + " changed since it was read.";
    return json_reply(400, {{"error", {{"code", 400}, {"message", message}, {"status", "FAILED_PRECONDITION"}}}});
}

Timestamp timestamp_of(std::int64_t micros) {
    // Splits microseconds into seconds and nanoseconds: 1'500'000'123 gives 1500 s and 123'000 ns,
    // the form a transaction's update-time precondition is compared in.
    return Timestamp{micros / 1'000'000, static_cast<std::int32_t>(micros % 1'000'000) * 1000};
}

bool is_name_order(const Order& o) { return o.field.size() == 1 && o.field[0] == "__name__"; }

// Groups digits in threes from the right: 1048576 has 7 digits, so commas go before indexes 1 and
// 4, giving "1,048,576".
std::string with_thousands(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// Throws InvalidInput, which guarded turns into a 400 reply; depth is checked before size.
void check_document_limits(const std::string& project, const std::string& path, const Json& fields) {
    const DocumentMeasure measure = measure_document(path, fields);
    const std::string name = document_name(project, path);
    if (measure.depth > k_max_document_depth)
        throw InvalidInput{"Document '" + name + "' cannot be written because it nests maps and arrays " +
                           std::to_string(measure.depth) + " levels deep, past the maximum of 20 levels."};
    if (measure.size > k_max_document_bytes)
        throw InvalidInput{"Document '" + name + "' cannot be written because its size (" +
                           with_thousands(measure.size) + " bytes) exceeds the maximum allowed size of " +
                           with_thousands(k_max_document_bytes) + " bytes."};
}

HttpReply answer_too_large() {
    return rpc_error(400, "The answer would exceed " + with_thousands(k_max_answer_bytes) +
                              " bytes, the most one answer holds; ask for fewer documents or set a limit.");
}

// Adds the document's fields, its path and a fixed allowance for the rest, so the test runs before
// anything is appended. With 1,000 bytes left, a document with 800 field bytes and a 20-byte path
// needs 1,076 and is refused.
bool fits_answer(const std::string& out, const DocumentText& doc) {
    return out.size() + doc.fields_json.size() + doc.path.size() + k_answer_framing_bytes <= k_max_answer_bytes;
}

}  // namespace

// The stored fields are already the normalised JSON text: spliced in, not
// parsed and written again. Members in the order a JSON dump gives them.
void Documents::append_document(std::string& out, const DocumentText& doc) const {
    out += R"({"createTime":")" + format_timestamp(doc.create_us) + R"(","fields":)";
    out += doc.fields_json;
    // Only the name goes through Json, so any quote or control character in the path is escaped.
    out += R"(,"name":)" + Json(document_name(m_project, doc.path)).dump();
    out += R"(,"updateTime":")" + format_timestamp(doc.update_us) + "\"}";
}

bool owned_by(const std::string& path, const std::string& uid) {
    const std::string home = "users/" + uid;
    // An empty uid owns nothing. The "/" after the uid keeps users/U from owning users/U2: only
    // users/U itself or paths below users/U/ match.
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
        auto writes = read_commit(read_json_object(body), m_project);
        // Every write's path is checked before the store is touched, so one foreign path refuses
        // the whole batch.
        for (const auto& w : writes)
            if (!owned_by(w.path, uid)) return rpc_error(403, k_denied);

        Json results = Json::array();
        std::string commit_time;
        try {
            m_store.commit([&](DocumentWriter& db, std::int64_t at) {
                commit_time = format_timestamp(at);
                for (auto& w : writes) {
                    auto existing = db.get(w.path);
                    // With must_exist true, a missing document refuses the commit with 404; with
                    // it false, an existing document refuses it with 409.
                    if (w.must_exist == true && !existing)
                        throw Refusal{rpc_error(404, "No document to update: " + document_name(m_project, w.path))};
                    if (w.must_exist == false && existing)
                        throw Refusal{rpc_error(409, "Document already exists: " + document_name(m_project, w.path))};
                    // A transaction's read is stale: the client reads again and retries.
                    if (w.update_time && (!existing || timestamp_of(existing->update_us) != *w.update_time))
                        throw Refusal{stale_read(document_name(m_project, w.path))};
                    // A verify write only carries the preconditions above; it changes nothing but
                    // still gets a result, so results stay one per write.
                    if (w.is_verify) {
                        results.push_back(Json{{"updateTime", commit_time}});
                        continue;
                    }
                    if (w.is_delete) {
                        db.erase(w.path);
                        results.push_back(Json{{"updateTime", commit_time}});
                        continue;
                    }
                    // Both times start at the commit time; an existing document keeps its create
                    // time.
                    StoredDocument doc{w.path, Json::object(), at, at};
                    if (existing) doc.create_us = existing->create_us;
                    // With a mask, the old fields are kept and only the masked paths change: a
                    // path present in the write is set, and one absent from it is erased. Without
                    // a mask, the write replaces every field.
                    if (w.mask) {
                        if (existing) doc.fields = std::move(existing->fields);
                        for (const auto& path : *w.mask) {
                            if (const Json* v = find_field(w.fields, path))
                                set_field(doc.fields, path, *v);
                            else
                                erase_field(doc.fields, path);
                        }
                    } else {
                        doc.fields = std::move(w.fields);
                    }
                    Json transform_results = Json::array();
                    for (const auto& t : w.transforms) {
                        // Each transform sets its field to the commit time, the same value its
                        // result reports.
                        set_field(doc.fields, t.path, Json{{"timestampValue", commit_time}});
                        transform_results.push_back(Json{{"timestampValue", commit_time}});
                    }
                    // Limits are checked on the final fields, after the mask and the transforms.
                    // The InvalidInput this throws is not a Refusal, so it passes the catch below
                    // and reaches guarded.
                    check_document_limits(m_project, doc.path, doc.fields);
                    db.put(doc);
                    Json result = {{"updateTime", commit_time}};
                    if (!w.transforms.empty()) result["transformResults"] = std::move(transform_results);
                    results.push_back(std::move(result));
                }
            });
        } catch (Refusal& refusal) {
            return std::move(refusal.reply);
        }
        // commit_time was set inside the store callback, and results hold one entry per write, in
        // order.
        return json_reply(200, {{"writeResults", std::move(results)}, {"commitTime", commit_time}});
    });
}

HttpReply Documents::batch_get(const std::string& uid, const std::string& body) {
    return guarded([&] {
        const auto paths = read_batch_get(read_json_object(body), m_project);
        for (const auto& p : paths)
            if (!owned_by(p, uid)) return rpc_error(403, k_denied);
        const std::string read_time = format_timestamp(now_us());
        std::string out = "[";
        for (const auto& p : paths) {
            // out holds only "[" until the first entry is added, so a comma goes before every
            // entry but the first.
            if (out.size() > 1) out += ',';
            if (const auto doc = m_store.document_text(p)) {
                // Only found documents are measured against the limit; a missing entry adds just
                // its name.
                if (!fits_answer(out, *doc)) return answer_too_large();
                out += R"({"found":)";
                append_document(out, *doc);
            } else {
                out += R"({"missing":)" + Json(document_name(m_project, p)).dump();
            }
            // Every entry, found or missing, carries the one read time taken before the loop.
            out += R"(,"readTime":")" + read_time + "\"}";
        }
        out += ']';
        return HttpReply{200, "application/json; charset=utf-8", std::move(out), {}};
    });
}

HttpReply Documents::run_query(const std::string& uid, const std::string& parent_path, const std::string& body) {
    return guarded([&] {
        // An empty parent means the root. owned_by never accepts an empty path, so a root query is
        // always denied once its body parses.
        if (!parent_path.empty()) check_document_path(parent_path);
        const Query query = read_run_query(read_json_object(body));
        if (!owned_by(parent_path, uid)) return rpc_error(403, k_denied);

        const std::string collection =
            parent_path.empty() ? query.collection_id : parent_path + "/" + query.collection_id;

        // Ties end on the name, in the direction of the last term, as the client expects.
        std::vector<DocumentOrder> order;
        for (const auto& o : query.order) order.push_back(DocumentOrder{o.field, is_name_order(o), o.descending});
        // Adds a final order by name unless the terms already end on it: [age desc] becomes [age
        // desc, name desc], and no terms give name ascending.
        if (order.empty() || !order.back().by_name)
            order.push_back(DocumentOrder{{}, true, !order.empty() && order.back().descending});
        const std::string read_time = format_timestamp(now_us());
        std::string out = "[";
        bool too_large = false;
        // Returning false stops the query at the first document that would overflow, and the whole
        // answer is then replaced by an error.
        m_store.query(collection, order, query.limit, [&](DocumentText&& d) {
            if (!fits_answer(out, d)) {
                too_large = true;
                return false;
            }
            if (out.size() > 1) out += ',';
            out += R"({"document":)";
            append_document(out, d);
            out += R"(,"readTime":")" + read_time + "\"}";
            return true;
        });
        if (too_large) return answer_too_large();
        // A query with no matches still answers with one element that holds only the read time.
        if (out.size() == 1) out += R"({"readTime":")" + read_time + "\"}";
        out += ']';
        return HttpReply{200, "application/json; charset=utf-8", std::move(out), {}};
    });
}

HttpReply Documents::get(const std::string& uid, const std::string& path) {
    return guarded([&] {
        check_document_path(path);
        if (!owned_by(path, uid)) return rpc_error(403, k_denied);
        const auto doc = m_store.document_text(path);
        if (!doc) return rpc_error(404, "Document \"" + document_name(m_project, path) + "\" not found.");
        std::string out;
        append_document(out, *doc);
        return HttpReply{200, "application/json; charset=utf-8", std::move(out), {}};
    });
}

HttpReply Documents::patch(const std::string& uid, const std::string& path, const std::string& body) {
    return guarded([&] {
        check_document_path(path);
        const Json req = read_json_object(body);
        // Any member besides fields, name, createTime and updateTime is refused; the two times are
        // accepted but not used.
        for (const auto& [key, value] : req.items())
            if (key != "fields" && key != "name" && key != "createTime" && key != "updateTime")
                throw InvalidInput{"unknown document member " + key};
        // A name given in the body must name the same path as the address.
        if (const auto name = string_member(req, "name"); name && read_document_name(*name, m_project) != path)
            throw InvalidInput{"the document name does not match the address"};
        Json fields = normalize_fields(req.contains("fields") ? req["fields"] : Json());
        // Ownership is checked only after the body parses, so a malformed body gets 400 even on a
        // foreign path.
        if (!owned_by(path, uid)) return rpc_error(403, k_denied);
        check_document_limits(m_project, path, fields);

        StoredDocument stored;
        m_store.commit([&](DocumentWriter& db, std::int64_t at) {
            const auto existing = db.get(path);
            // Every field is replaced. An existing document keeps its create time, and a new one
            // gets the commit time for both times.
            stored = StoredDocument{path, std::move(fields), existing ? existing->create_us : at, at};
            db.put(stored);
        });
        return json_reply(200, describe(stored));
    });
}

}  // namespace zelt::local_cloud

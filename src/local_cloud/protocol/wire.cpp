/*
 * Turns raw request text into checked structures: read_json_object bounds nesting and value count
 * before nlohmann parses the body, then read_commit, read_batch_get and read_run_query walk the
 * parsed object member by member. Unknown or malformed members throw InvalidInput, while protocol
 * features that are recognised but not offered throw Unsupported, so callers can answer the two
 * differently. Document names are cut down to paths under the project's documents root and checked
 * by check_document_path. Field values and field paths go through normalize_fields and
 * parse_field_path. The readers assume their body came from read_json_object, because the
 * recursion in count_filters relies on its depth bound.
 */
#include "local_cloud/protocol/wire.hpp"

#include <span>

#include "lib/utf8.hpp"
#include "local_cloud/storage/order_key.hpp"

namespace zelt::local_cloud {

namespace {

constexpr std::size_t k_max_json_depth = 160;
// Limits applied by the readers below; most also appear as numbers in their error messages, so
// changing one means changing its message.
constexpr std::size_t k_max_writes = 500;
constexpr std::size_t k_max_batch_get = 1000;
constexpr std::size_t k_max_segment = 1500;
constexpr std::size_t k_max_path = 6144;
constexpr std::size_t k_max_orders = 32;
constexpr std::size_t k_max_filters = 100;
// What one body may hold before it is built: a document at the hosted
// service's 40,000 index entries fits; a body of tiny values costs its
// parsed form (tens of bytes a value) only up to this many.
constexpr std::size_t k_max_request_values = 200'000;

// Marked noreturn so that callers can use them as one-line guards without a return after them.
[[noreturn]] void invalid(std::string message) { throw InvalidInput{std::move(message)}; }
[[noreturn]] void unsupported(std::string message) { throw Unsupported{std::move(message)}; }

// Deep nesting and more values than a request may hold are refused before
// parsing, so no reader recurses without bound and no body is built into
// more memory than its bound. Every value but the first follows a ':', a ','
// or an array's opening bracket, so counting those bounds the values.
void check_nesting(std::string_view text) {
    // Counts every unclosed brace or bracket outside strings, so objects and arrays share one
    // depth limit.
    std::size_t depth = 0;
    // Starts at one for the top-level value; for {"a":[1,2]} the count is 1, plus 1 for ':', 1 for
    // '[' and 1 for ',', giving 4: the object, the array, 1 and 2.
    std::size_t values = 1;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so \" inside a string does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > k_max_json_depth) invalid("the request is nested too deeply");
            // An array's first element follows '[' and not a comma. An empty [] is counted as one
            // value too, so the count can only run high.
            if (c == '[') ++values;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        } else if (c == ':' || c == ',') {
            // A ':' counts each object member's value, and a ',' counts each element after an
            // array's first.
            ++values;
        }
    }
    // Checked only after the whole text is scanned; the depth check can throw earlier.
    if (values > k_max_request_values) invalid("a request holds at most 200,000 values");
}

std::size_t path_bytes(const FieldPath& path) {
    // Counts one separator byte between segments, so {"a","bc"} gives 1 + 1 + 2 = 4, the length of
    // "a.bc". An empty path gives 0.
    std::size_t bytes = path.empty() ? 0 : path.size() - 1;
    for (const auto& segment : path) bytes += segment.size();
    return bytes;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // -1 marks a byte that is not hex, and percent_decode rejects it.
    return -1;
}

const Json& member_or_null(const Json& object, const char* name) {
    // A static null, so that the returned reference stays valid. Callers cannot tell an absent
    // member from an explicit null.
    static const Json null_value;
    const auto it = object.find(name);
    return it == object.end() ? null_value : *it;
}

// Returns a copy; an absent or null member becomes an empty object.
Json object_member(const Json& object, const char* name) {
    const Json& v = member_or_null(object, name);
    if (v.is_null()) return Json::object();
    if (!v.is_object()) invalid(std::string(name) + " must be an object");
    return v;
}

// Keeps empty segments: "a//b" gives {"a","","b"} and "" gives {""}, so check_document_path can
// reject them.
std::vector<std::string> split_path(std::string_view path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        segments.emplace_back(
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return segments;
}

Write read_write(const Json& w, std::string_view project_id) {
    if (!w.is_object()) invalid("each write must be an object");
    Write out;
    const int kinds = int(w.contains("update")) + int(w.contains("delete")) + int(w.contains("verify"));
    // Checked before the count of kinds, so a transform write is answered as Unsupported rather
    // than invalid.
    if (w.contains("transform")) unsupported("only update, delete and verify writes are supported");
    if (kinds != 1) invalid("a write holds exactly one of update, delete or verify");
    for (const auto& [key, value] : w.items()) {
        if (key == "update") {
            if (!value.is_object()) invalid("update must be a document");
            const auto name = string_member(value, "name");
            if (!name) invalid("update.name is required");
            out.path = read_document_name(*name, project_id);
            // An absent or null fields member stores an empty object.
            out.fields = normalize_fields(member_or_null(value, "fields"));
        } else if (key == "delete") {
            if (!value.is_string()) invalid("delete must be a document name");
            out.is_delete = true;
            out.path = read_document_name(value.get_ref<const std::string&>(), project_id);
        } else if (key == "verify") {
            if (!value.is_string()) invalid("verify must be a document name");
            out.is_verify = true;
            out.path = read_document_name(value.get_ref<const std::string&>(), project_id);
        } else if (key == "updateMask") {
            // A member written as "updateMask": null still sets mask, to an empty list. That
            // differs from a write with no updateMask member at all, whose mask stays unset.
            const Json mask = object_member(w, "updateMask");
            std::vector<FieldPath> paths;
            const Json& list = member_or_null(mask, "fieldPaths");
            if (!list.is_null() && !list.is_array()) invalid("updateMask.fieldPaths must be a list");
            if (list.is_array())
                for (const auto& p : list) {
                    if (!p.is_string()) invalid("field paths must be strings");
                    paths.push_back(parse_field_path(p.get_ref<const std::string&>()));
                }
            out.mask = std::move(paths);
        } else if (key == "updateTransforms") {
            if (!value.is_array()) invalid("updateTransforms must be a list");
            for (const auto& t : value) {
                if (!t.is_object()) invalid("each transform must be an object");
                const auto path = string_member(t, "fieldPath");
                if (!path) invalid("a transform needs a fieldPath");
                for (const auto& [tk, tv] : t.items()) {
                    if (tk == "fieldPath") continue;
                    if (tk != "setToServerValue") unsupported("transform " + tk + " is not supported");
                    // Compares the JSON value with the text, so a non-string value is also refused
                    // here.
                    if (tv != "REQUEST_TIME") invalid("setToServerValue must be REQUEST_TIME");
                }
                // Reached by a transform that holds only fieldPath.
                if (!t.contains("setToServerValue")) invalid("a transform needs a kind");
                out.transforms.push_back(Transform{parse_field_path(*path)});
            }
        } else if (key == "currentDocument") {
            if (!value.is_object()) invalid("currentDocument must be an object");
            for (const auto& [name, condition] : value.items())
                if (name != "exists" && name != "updateTime") invalid("unknown precondition " + name);
            // Checked after the names, so exists and updateTime together are refused.
            if (value.size() > 1) invalid("a write holds at most one precondition");
            // May hold false, which asks that the document not exist.
            out.must_exist = bool_member(value, "exists");
            if (const auto time = string_member(value, "updateTime")) {
                out.update_time = parse_timestamp(*time);
                if (!out.update_time) invalid("updateTime must be an RFC 3339 UTC time");
            }
        } else {
            invalid("unknown write member " + key);
        }
    }
    if ((out.is_delete || out.is_verify) && (out.mask || !out.transforms.empty()))
        invalid("a delete or verify takes no mask or transforms");
    // An optional holding false counts as set here, so a verify with exists: false passes.
    if (out.is_verify && !out.must_exist && !out.update_time) invalid("a verify needs a precondition");
    return out;
}

// The filters of a where clause, composites counted by their parts. Nesting is
// bounded by the body's depth check.
std::size_t count_filters(const Json& filter) {
    if (!filter.is_object()) invalid("where must be a filter");
    const auto composite = filter.find("compositeFilter");
    // A plain filter counts as one. For example, a composite of two plain filters and a nested
    // composite of three gives 5.
    if (composite == filter.end()) return 1;
    if (!composite->is_object()) invalid("compositeFilter must be an object");
    const auto parts = composite->find("filters");
    // A composite with no filters member counts zero.
    if (parts == composite->end()) return 0;
    if (!parts->is_array()) invalid("compositeFilter.filters must be a list");
    std::size_t total = 0;
    for (const auto& part : *parts) {
        total += count_filters(part);
        // Stops once over the limit, since the caller's comparison already fails; the remaining
        // parts are left unchecked.
        if (total > k_max_filters) break;
    }
    return total;
}

}  // namespace

Json read_json_object(std::string_view body) {
    // Runs before parsing, so a deep or huge body is refused before any memory is built for it.
    check_nesting(body);
    // With exceptions off, bad syntax yields a discarded value instead of a parse exception.
    Json parsed = Json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) invalid("the request body must be a JSON object");
    return parsed;
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plus_is_space) {
            out.push_back(' ');
        } else if (c == '%') {
            // Needs two more bytes: "%4" at the end is refused, while "%41" of three bytes passes
            // (0 + 2 < 3).
            if (i + 2 >= text.size()) invalid("bad percent escape");
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) invalid("bad percent escape");
            // "%2F" decodes to 2 * 16 + 15 = 47, the byte '/'. Any byte value can result,
            // including zero.
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

namespace {

// Each non-empty "name=value" of an &-separated list, both decoded.
template <typename Visit>
void for_each_form_pair(std::string_view text, Visit visit) {
    std::size_t start = 0;
    // Uses <= so that the text after the last '&' is visited. Empty pairs, as in "a=1&", are
    // skipped, and the loop ends when start reaches size + 1.
    while (start <= text.size()) {
        auto amp = text.find('&', start);
        if (amp == std::string_view::npos) amp = text.size();
        const auto pair = text.substr(start, amp - start);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            // A name without '=' gets an empty value: "flag" gives ("flag", "").
            visit(percent_decode(pair.substr(0, eq), true),
                  eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true));
        }
        start = amp + 1;
    }
}

}  // namespace

std::map<std::string, std::string> read_form(std::string_view body) {
    std::map<std::string, std::string> out;
    // Assignment, so the last of repeated names overwrites earlier ones.
    for_each_form_pair(body, [&](std::string name, std::string value) { out[std::move(name)] = std::move(value); });
    return out;
}

RequestTarget read_request_target(std::string_view target) {
    RequestTarget out;
    const auto question = target.find('?');
    // In the path a '+' stays a literal plus; only the query treats it as a space.
    out.path = percent_decode(target.substr(0, question), false);
    if (question == std::string_view::npos) return out;
    for_each_form_pair(target.substr(question + 1), [&](std::string name, std::string value) {
        // Uses a multimap, so every repeated name is kept in order of arrival.
        out.query.emplace(std::move(name), std::move(value));
    });
    return out;
}

std::optional<std::string> string_member(const Json& object, const char* name) {
    const Json& v = member_or_null(object, name);
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) invalid(std::string(name) + " must be a string");
    return v.get<std::string>();
}

std::optional<bool> bool_member(const Json& object, const char* name) {
    const Json& v = member_or_null(object, name);
    if (v.is_null()) return std::nullopt;
    if (!v.is_boolean()) invalid(std::string(name) + " must be true or false");
    return v.get<bool>();
}

std::string documents_root(std::string_view project_id) {
    return "projects/" + std::string(project_id) + "/databases/(default)/documents";
}

std::string document_name(std::string_view project_id, std::string_view path) {
    return documents_root(project_id) + "/" + std::string(path);
}

void check_document_path(std::string_view path) {
    // The size is checked before splitting, which bounds the work done on any input.
    if (path.empty() || path.size() > k_max_path) invalid("invalid document path");
    const auto segments = split_path(path);
    // "users/U" has two segments and passes; "users" alone names a collection and is refused.
    if (segments.size() % 2 != 0) invalid("a document path has an even number of segments");
    for (const auto& s : segments) {
        if (s.empty() || s == "." || s == ".." || s.size() > k_max_segment) invalid("invalid document path segment");
        // Names travel in every answer as JSON text, so they must be text.
        if (!is_valid_utf8(s)) invalid("a document path must be UTF-8 text");
    }
}

std::string read_document_name(std::string_view name, std::string_view project_id) {
    const std::string root = documents_root(project_id) + "/";
    // The prefix includes the trailing slash, so the bare root and other projects' names are
    // refused. A shorter name compares as unequal and never reads past its end.
    if (name.substr(0, root.size()) != root) invalid("document names must lie in this project's database");
    const std::string path(name.substr(root.size()));
    check_document_path(path);
    return path;
}

std::vector<Write> read_commit(const Json& body, std::string_view project_id) {
    std::vector<Write> writes;
    // A body without a writes member gives an empty list of writes.
    for (const auto& [key, value] : body.items()) {
        if (key == "transaction") unsupported("transactions are not supported");
        if (key != "writes") invalid("unknown member " + key);
        if (!value.is_array()) invalid("writes must be a list");
        // Checked before any write is read, so an oversized list does no per-write work.
        if (value.size() > k_max_writes) invalid("a commit holds at most 500 writes");
        for (const auto& w : value) writes.push_back(read_write(w, project_id));
    }
    return writes;
}

std::vector<std::string> read_batch_get(const Json& body, std::string_view project_id) {
    std::vector<std::string> paths;
    for (const auto& [key, value] : body.items()) {
        // Unknown members here are treated as Unsupported, unlike in read_commit, where they are
        // invalid.
        if (key != "documents") unsupported(key + " is not supported in batchGet");
        if (!value.is_array()) invalid("documents must be a list");
        if (value.size() > k_max_batch_get) invalid("too many documents in one batchGet");
        for (const auto& name : value) {
            if (!name.is_string()) invalid("document names must be strings");
            paths.push_back(read_document_name(name.get_ref<const std::string&>(), project_id));
        }
    }
    return paths;
}

Query read_run_query(const Json& body) {
    for (const auto& [key, value] : body.items())
        if (key != "structuredQuery") unsupported(key + " is not supported in runQuery");
    // A missing structuredQuery becomes an empty object and then fails the from check.
    const Json q = object_member(body, "structuredQuery");
    Query out;
    bool has_from = false;
    for (const auto& [key, value] : q.items()) {
        if (key == "from") {
            if (!value.is_array() || value.size() != 1) invalid("from names exactly one collection");
            const Json& from = value.front();
            if (!from.is_object()) invalid("from must hold an object");
            if (bool_member(from, "allDescendants").value_or(false))
                unsupported("collection group queries are not supported");
            const auto id = string_member(from, "collectionId");
            // Only a bare collection id is accepted; a '/' would make it a path.
            if (!id || id->empty() || id->find('/') != std::string::npos) invalid("from needs a collectionId");
            out.collection_id = *id;
            has_from = true;
        } else if (key == "orderBy") {
            if (!value.is_array()) invalid("orderBy must be a list");
            if (value.size() > k_max_orders) invalid("a query holds at most 32 orderings");
            for (const auto& o : value) {
                if (!o.is_object()) invalid("each order must be an object");
                const Json field = object_member(o, "field");
                const auto path = string_member(field, "fieldPath");
                if (!path) invalid("an order needs field.fieldPath");
                // The direction defaults to ascending when it is absent.
                const auto direction = string_member(o, "direction").value_or("ASCENDING");
                if (direction != "ASCENDING" && direction != "DESCENDING") invalid("unknown order direction");
                FieldPath ordered = parse_field_path(*path);
                if (path_bytes(ordered) > k_max_field_path_bytes) invalid("a field path is at most 1,500 bytes");
                out.order.push_back(Order{std::move(ordered), direction == "DESCENDING"});
            }
        } else if (key == "limit") {
            // Accepts either a bare integer or a wrapper of the form {"value": n}. A number given
            // as text, such as "5", is refused.
            const Json& n = value.is_object() ? member_or_null(value, "value") : value;
            if (!n.is_number_integer() || n.get<std::int64_t>() < 0) invalid("limit must be a non-negative integer");
            out.limit = n.get<std::int64_t>();
        } else if (key == "where") {
            // Counted before the Unsupported answer, so an oversized where is reported as invalid
            // input instead.
            if (count_filters(value) > k_max_filters) invalid("a query holds at most 100 filters");
            unsupported("query filters are not supported");
        } else {
            unsupported("query member " + key + " is not supported");
        }
    }
    // Checked after the loop, because from can appear anywhere among the query's members.
    if (!has_from) invalid("a query needs from");
    return out;
}

}  // namespace zelt::local_cloud

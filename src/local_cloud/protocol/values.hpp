#pragma once
// Document values in their JSON wire form ({"stringValue": ...} and so on):
// checking and normalising what clients send, field paths, masks, ordering.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelt::local_cloud {

using Json = nlohmann::json;

// Thrown by the readers for input that is not a valid request.
struct InvalidInput {
    std::string message;
};

// Checks one value and returns it in the one form this service stores and
// answers with (integers as decimal text, null as "NULL_VALUE").
Json normalize_value(const Json& value, int depth = 0);
// A `fields` object: every member a value. Absent or null means empty.
Json normalize_fields(const Json& fields, int depth = 0);

using FieldPath = std::vector<std::string>;
// Dotted segments; a segment in backquotes may hold any character, with \` and
// \\ escaped.
FieldPath parse_field_path(std::string_view text);

// Within a `fields` object (nested through mapValue).
const Json* find_field(const Json& fields, const FieldPath& path);
void set_field(Json& fields, const FieldPath& path, Json value);
void erase_field(Json& fields, const FieldPath& path);

// Times are microseconds since the epoch; written with six fraction digits and Z.
std::string format_timestamp(std::int64_t micros);
// Seconds and nanoseconds of an RFC 3339 UTC text (…Z, any fraction length).
struct Timestamp {
    std::int64_t seconds = 0;
    std::int32_t nanos = 0;
    auto operator<=>(const Timestamp&) const = default;
};
std::optional<Timestamp> parse_timestamp(std::string_view text);

// A document as the hosted service measures it: its storage size (the name's
// segments and each field name as UTF-8 bytes + 1, values by kind, maps like
// documents with their 32 bytes, + 16 for the name and 32 for the document),
// and how many levels of maps and arrays it nests (a top-level map is one).
struct DocumentMeasure {
    std::size_t size = 0;
    int depth = 0;
};
DocumentMeasure measure_document(std::string_view path, const Json& fields);

// The database's order of values: null < booleans < numbers < timestamps <
// strings < bytes < references < geo points < arrays < maps. Inputs are
// normalised values.
int compare_values(const Json& a, const Json& b);

}  // namespace zelt::local_cloud

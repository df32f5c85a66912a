#include "local_cloud/storage/order_key.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "lib/base64.hpp"
#include "local_cloud/secrets.hpp"

namespace zelt::local_cloud {

namespace {

// One rank byte per type, above the 0x00 that ends arrays and maps.
enum Rank : char {
    k_null = 1,
    k_bool,
    k_number,
    k_timestamp,
    k_string,
    k_bytes,
    k_reference,
    k_geo_point,
    k_array,
    k_map,
};

constexpr char k_end = 0x00;
constexpr char k_entry = 0x01;

void put_u64(std::string& out, std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void put_i64(std::string& out, std::int64_t v) {
    put_u64(out, static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << 63));
}

// Ordered like the doubles themselves; -0 and 0 compare equal, so they share a key.
void put_double(std::string& out, double d) {
    if (d == 0) d = 0;
    auto bits = std::bit_cast<std::uint64_t>(d);
    bits = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
    put_u64(out, bits);
}

// Bytes with 0x00 escaped, then a terminator below every escaped byte, so a
// prefix sorts first and the text can be followed by more key.
void put_text(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        out.push_back(c);
        if (c == '\0') out.push_back(static_cast<char>(0xFF));
    }
    out.push_back('\0');
    out.push_back(k_entry);
}

std::int64_t parse_int64(const std::string& text) {
    std::int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// Numbers compare as doubles, NaN before all, and integers among themselves
// exactly: the key is the double, then the integer's distance from it (zero
// for every double and for every integer a double holds exactly).
void put_number(std::string& out, const std::string& kind, const Json& inner) {
    if (kind == "integerValue") {
        const std::int64_t n = parse_int64(inner.get<std::string>());
        const double d = static_cast<double>(n);
        std::int64_t residual = 0;
        if (d >= 9223372036854775808.0)
            residual = -(std::numeric_limits<std::int64_t>::max() - n) - 1;
        else
            residual = n - static_cast<std::int64_t>(d);
        out.push_back(k_entry);
        put_double(out, d);
        put_i64(out, residual);
        return;
    }
    double d = 0;
    if (inner.is_string()) {
        const auto& s = inner.get_ref<const std::string&>();
        if (s == "NaN") {
            out.push_back(k_end);
            return;
        }
        d = s == "Infinity" ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    } else {
        d = inner.get<double>();
    }
    out.push_back(k_entry);
    put_double(out, d);
    put_i64(out, 0);
}

void put_value(std::string& out, const Json& value) {
    const std::string& kind = value.begin().key();
    const Json& inner = value.begin().value();
    if (kind == "nullValue") {
        out.push_back(k_null);
    } else if (kind == "booleanValue") {
        out.push_back(k_bool);
        out.push_back(inner.get<bool>() ? 1 : 0);
    } else if (kind == "integerValue" || kind == "doubleValue") {
        out.push_back(k_number);
        put_number(out, kind, inner);
    } else if (kind == "timestampValue") {
        const auto t = parse_timestamp(inner.get<std::string>()).value_or(Timestamp{});
        out.push_back(k_timestamp);
        put_i64(out, t.seconds);
        put_i64(out, t.nanos);
    } else if (kind == "stringValue" || kind == "referenceValue") {
        out.push_back(kind == "stringValue" ? k_string : k_reference);
        put_text(out, inner.get_ref<const std::string&>());
    } else if (kind == "bytesValue") {
        out.push_back(k_bytes);
        const auto bytes = decode_base64_to_string(inner.get<std::string>());
        put_text(out, bytes ? *bytes : std::string());
    } else if (kind == "geoPointValue") {
        out.push_back(k_geo_point);
        put_double(out, inner.value("latitude", 0.0));
        put_double(out, inner.value("longitude", 0.0));
    } else if (kind == "arrayValue") {
        out.push_back(k_array);
        for (const auto& item : inner.at("values")) put_value(out, item);
        out.push_back(k_end);
    } else {
        out.push_back(k_map);
        for (const auto& [key, item] : inner.at("fields").items()) {
            out.push_back(k_entry);
            put_text(out, key);
            put_value(out, item);
        }
        out.push_back(k_end);
    }
}

// As the hosted service does, an indexed value keeps only its first bytes and
// a field is indexed only while a query may name its path; below the top
// level a map stands for itself by its kind alone, so no sub-tree is stored
// once per level it nests: the keys grow with the document, not its depth.
constexpr std::size_t k_indexed_value_bytes = 1500;

std::string indexed_key(const Json& value) {
    std::string key = order_key(value);
    if (key.size() > k_indexed_value_bytes) key.resize(k_indexed_value_bytes);
    return key;
}

void visit_fields(const Json& fields, std::string& prefix, std::size_t path_bytes, bool nested,
                  const std::function<void(const std::string&, const std::string&)>& visit) {
    for (const auto& [name, value] : fields.items()) {
        const std::size_t bytes = path_bytes + (nested ? 1 : 0) + name.size();
        if (bytes > k_max_field_path_bytes) continue;
        const std::size_t mark = prefix.size();
        put_text(prefix, name);
        const auto map = value.find("mapValue");
        const bool is_map = map != value.end();
        visit(prefix, is_map && nested ? std::string(1, k_map) : indexed_key(value));
        if (is_map) {
            const auto inner = map->find("fields");
            if (inner != map->end()) visit_fields(*inner, prefix, bytes, true, visit);
        }
        prefix.resize(mark);
    }
}

}  // namespace

std::string order_key(const Json& value) {
    std::string out;
    put_value(out, value);
    return out;
}

std::string field_path_key(const FieldPath& path) {
    std::string out;
    for (const auto& segment : path) put_text(out, segment);
    return out;
}

void for_each_order_key(const Json& fields,
                        const std::function<void(const std::string& field, const std::string& key)>& visit) {
    std::string prefix;
    visit_fields(fields, prefix, 0, false, visit);
}

}  // namespace zelt::local_cloud

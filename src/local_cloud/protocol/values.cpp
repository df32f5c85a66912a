/*
 * Checks and canonicalises document field values in JSON form, where each value is an object with
 * a single member whose key names its kind. It also gives those values a total order and a size.
 * normalize_value and normalize_fields walk a value recursively, throw InvalidInput on malformed
 * input, and rewrite integers as decimal strings and nulls as NULL_VALUE. compare_values,
 * number_of and the measuring helpers assume that normalised form. Field paths are parsed into
 * segments and used to find, set or erase fields inside nested mapValues. Timestamps convert
 * between RFC 3339 text and epoch seconds through the civil-date helpers.
 */
#include "local_cloud/protocol/values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "lib/base64.hpp"
#include "local_cloud/secrets.hpp"

namespace zelt::local_cloud {

namespace {

// Caps the nesting of maps and arrays in normalize_value and the number of segments in a field
// path.
constexpr int k_max_depth = 40;

[[noreturn]] void invalid(std::string message) { throw InvalidInput{std::move(message)}; }

// Parses the whole string as base-10 int64. "12" gives 12, while "", "+12", "12a" and
// "9223372036854775808" give nothing.
std::optional<std::int64_t> parse_int64(std::string_view text) {
    std::int64_t v = 0;
    if (text.empty() || text.front() == '+') return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so a leap day falls at the end of its year. For the epoch day
    // (1970, 1, 1): y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 -
    // 719468 = 0.
    y -= m <= 2;
    // Uses floor division for negative years, so each era is a 400-year block even before year 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of days_from_civil. It shifts to days counted from a March 1st base, splits into
// 400-year eras, then into a year and a March-based day of year. z = 0 gives year 1970, month 1,
// day 1.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so mp values 10 and 11 become January and February, and the
    // year below moves up by one.
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

// Checks the one-kind shape and returns the inner value; the kind is that member's key.
const Json& only_member(const Json& value) {
    if (!value.is_object() || value.size() != 1) invalid("a value must be an object with exactly one kind");
    return value.begin().value();
}

// Orders kinds first. Integers and doubles share a rank so they compare as numbers. map::at throws
// std::out_of_range for an unknown kind, so inputs must be normalised.
int type_rank(const std::string& kind) {
    static const std::map<std::string, int, std::less<>> ranks = {
        {"nullValue", 0},      {"booleanValue", 1}, {"integerValue", 2}, {"doubleValue", 2},
        {"timestampValue", 3}, {"stringValue", 4},  {"bytesValue", 5},   {"referenceValue", 6},
        {"geoPointValue", 7},  {"arrayValue", 8},   {"mapValue", 9},
    };
    return ranks.at(kind);
}

// Assumes normalised numbers: integer text parses as int64, and a string double must be NaN,
// Infinity or -Infinity, with any other string read as -Infinity.
double number_of(const Json& v) {
    const auto& kind = v.begin().key();
    const auto& x = v.begin().value();
    if (kind == "integerValue") return static_cast<double>(*parse_int64(x.get<std::string>()));
    if (x.is_string()) {
        const auto& s = x.get_ref<const std::string&>();
        if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
        return s == "Infinity" ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    }
    return x.get<double>();
}

template <class T>
int three_way(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Two integers compare exactly as int64. A mixed pair goes through double, so 1 and 1.0 are equal.
int compare_numbers(const Json& a, const Json& b) {
    const bool ai = a.begin().key() == "integerValue";
    const bool bi = b.begin().key() == "integerValue";
    if (ai && bi)
        return three_way(*parse_int64(a.begin()->get<std::string>()), *parse_int64(b.begin()->get<std::string>()));
    const double x = number_of(a);
    const double y = number_of(b);
    // NaN sorts before every other number.
    if (std::isnan(x)) return std::isnan(y) ? 0 : -1;
    if (std::isnan(y)) return 1;
    return three_way(x, y);
}

// A string counts its UTF-8 bytes plus one: "abc" counts 4.
std::size_t text_size(std::string_view text) { return text.size() + 1; }

// A name counts 16 plus the size of each slash-separated segment: users/alice gives 16 + 6 + 6 =
// 28.
std::size_t name_size(std::string_view path) {
    std::size_t size = 16;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        size += text_size(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return size;
        start = slash + 1;
    }
}

// Declared ahead because maps and values measure each other.
std::size_t measure_fields(const Json& fields, int level, int& depth);

// A normalised value's size; `level` counts the maps and arrays around it,
// and `depth` takes the deepest level reached.
std::size_t measure_value(const Json& value, int level, int& depth) {
    const std::string& kind = value.begin().key();
    const Json& inner = value.begin().value();
    if (kind == "stringValue") return text_size(inner.get_ref<const std::string&>());
    if (kind == "bytesValue") {
        std::string_view text = inner.get_ref<const std::string&>();
        while (!text.empty() && text.back() == '=') text.remove_suffix(1);
        return text.size() * 3 / 4;
    }
    if (kind == "referenceValue") {
        std::string_view name = inner.get_ref<const std::string&>();
        const auto documents = name.find("/documents/");
        // A reference counts only what follows /documents/ (11 characters), measured like a
        // document name.
        return name_size(documents == std::string_view::npos ? name : name.substr(documents + 11));
    }
    if (kind == "geoPointValue") return 16;
    if (kind == "nullValue" || kind == "booleanValue") return 1;
    if (kind == "mapValue") {
        // Each map or array raises the level by one, and depth keeps the deepest level reached: a
        // map inside a top-level array gives depth 2.
        depth = std::max(depth, level + 1);
        // A map adds 32 to its fields' total; an array adds nothing beyond its items.
        return measure_fields(inner.at("fields"), level + 1, depth) + 32;
    }
    if (kind == "arrayValue") {
        depth = std::max(depth, level + 1);
        std::size_t size = 0;
        for (const auto& item : inner.at("values")) size += measure_value(item, level + 1, depth);
        return size;
    }
    return 8;  // integers, doubles, timestamps
}

// Sums each field's name size and value size at the given level.
std::size_t measure_fields(const Json& fields, int level, int& depth) {
    std::size_t size = 0;
    for (const auto& [name, value] : fields.items()) size += text_size(name) + measure_value(value, level, depth);
    return size;
}

}  // namespace

DocumentMeasure measure_document(std::string_view path, const Json& fields) {
    DocumentMeasure out;
    // The document counts its name, its top-level fields at level 0, and 32 more. Only maps and
    // arrays raise depth.
    out.size = name_size(path) + measure_fields(fields, 0, out.depth) + 32;
    return out;
}

Json normalize_value(const Json& value, int depth) {
    // depth counts the maps and arrays around the value, and more than 40 throws. The result is a
    // canonical copy; anything else throws InvalidInput with a message.
    if (depth > k_max_depth) invalid("values are nested too deeply");
    const Json& inner = only_member(value);
    const std::string& kind = value.begin().key();
    if (kind == "nullValue") {
        // Accepts JSON null or the string NULL_VALUE, and always emits NULL_VALUE.
        if (!inner.is_null() && inner != "NULL_VALUE") invalid("nullValue must be NULL_VALUE");
        return Json{{"nullValue", "NULL_VALUE"}};
    }
    if (kind == "booleanValue") {
        if (!inner.is_boolean()) invalid("booleanValue must be true or false");
        return value;
    }
    if (kind == "integerValue") {
        // Integers become decimal strings: 42 and "042" both give "42", so equal values store and
        // compare alike.
        if (inner.is_number_integer()) return Json{{"integerValue", std::to_string(inner.get<std::int64_t>())}};
        if (!inner.is_string() || !parse_int64(inner.get_ref<const std::string&>()))
            invalid("integerValue must be a 64-bit integer");
        return Json{{"integerValue", std::to_string(*parse_int64(inner.get_ref<const std::string&>()))}};
    }
    if (kind == "doubleValue") {
        if (inner.is_number()) return Json{{"doubleValue", inner.get<double>()}};
        // The three non-finite spellings stay strings, since JSON numbers cannot hold them.
        if (inner == "NaN" || inner == "Infinity" || inner == "-Infinity") return value;
        invalid("doubleValue must be a number");
    }
    if (kind == "timestampValue") {
        // Timestamp text is checked but kept as sent, not reformatted.
        if (!inner.is_string() || !parse_timestamp(inner.get_ref<const std::string&>()))
            invalid("timestampValue must be an RFC 3339 UTC time");
        return value;
    }
    if (kind == "stringValue" || kind == "referenceValue") {
        if (!inner.is_string()) invalid(kind + " must be a string");
        return value;
    }
    if (kind == "bytesValue") {
        if (!inner.is_string() || !decode_base64(inner.get_ref<const std::string&>()))
            invalid("bytesValue must be base64");
        return value;
    }
    if (kind == "geoPointValue") {
        if (!inner.is_object()) invalid("geoPointValue must be an object");
        double lat = 0, lng = 0;
        for (const auto& [k, v] : inner.items()) {
            if (!v.is_number() || (k != "latitude" && k != "longitude"))
                invalid("geoPointValue holds latitude and longitude");
            (k == "latitude" ? lat : lng) = v.get<double>();
        }
        return Json{{"geoPointValue", {{"latitude", lat}, {"longitude", lng}}}};
    }
    if (kind == "arrayValue") {
        if (!inner.is_object()) invalid("arrayValue must be an object");
        Json values = Json::array();
        for (const auto& [k, v] : inner.items()) {
            // values may be absent or null, which gives an empty list.
            if (k != "values" || !(v.is_array() || v.is_null())) invalid("arrayValue holds one list, values");
            if (v.is_null()) continue;
            for (const auto& item : v) values.push_back(normalize_value(item, depth + 1));
        }
        return Json{{"arrayValue", {{"values", std::move(values)}}}};
    }
    if (kind == "mapValue") {
        if (!inner.is_object()) invalid("mapValue must be an object");
        Json fields = Json::object();
        for (const auto& [k, v] : inner.items()) {
            if (k != "fields") invalid("mapValue holds one object, fields");
            // Nested fields are one level deeper, so depth counts maps and arrays alike.
            fields = normalize_fields(v, depth + 1);
        }
        return Json{{"mapValue", {{"fields", std::move(fields)}}}};
    }
    invalid("unknown value kind " + kind);
}

// Null fields become an empty object, and every name must be non-empty. Values normalise at the
// depth given, since the enclosing map has already added its level.
Json normalize_fields(const Json& fields, int depth) {
    if (fields.is_null()) return Json::object();
    if (!fields.is_object()) invalid("fields must be an object");
    Json out = Json::object();
    for (const auto& [k, v] : fields.items()) {
        if (k.empty()) invalid("field names must not be empty");
        out[k] = normalize_value(v, depth);
    }
    return out;
}

// Splits on dots. A segment in backquotes may hold dots, and a backslash takes the next character
// literally: a.`b.c`.`d\`e` gives a, b.c and d`e. Empty segments, stray backquotes and more than
// 40 segments throw.
FieldPath parse_field_path(std::string_view text) {
    FieldPath path;
    std::size_t i = 0;
    while (true) {
        std::string segment;
        if (i < text.size() && text[i] == '`') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                const char c = text[i++];
                if (c == '`') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    // A trailing backslash leaves the segment unclosed, which throws below.
                    if (i >= text.size()) break;
                    segment.push_back(text[i++]);
                } else {
                    segment.push_back(c);
                }
            }
            if (!closed) invalid("unterminated quoted field name");
        } else {
            while (i < text.size() && text[i] != '.') {
                if (text[i] == '`') invalid("stray backquote in field path");
                segment.push_back(text[i++]);
            }
        }
        if (segment.empty()) invalid("empty field name in field path");
        path.push_back(std::move(segment));
        if (i == text.size()) break;
        if (text[i] != '.') invalid("field path segments must be separated by dots");
        ++i;
    }
    if (path.size() > static_cast<std::size_t>(k_max_depth)) invalid("field path is too deep");
    return path;
}

// Walks nested mapValue fields and returns the value object at the last segment. It returns
// nullptr when any step is missing or is not a map. The pointer stays valid only while fields is
// unchanged.
const Json* find_field(const Json& fields, const FieldPath& path) {
    const Json* level = &fields;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto it = level->find(path[i]);
        if (it == level->end()) return nullptr;
        if (i + 1 == path.size()) return &*it;
        const auto map = it->find("mapValue");
        if (map == it->end()) return nullptr;
        const auto inner = map->find("fields");
        if (inner == map->end()) return nullptr;
        level = &*inner;
    }
    return nullptr;
}

// Creates maps along the way, and a middle segment holding any non-map value is replaced by an
// empty map. path must not be empty, since path.back() is used.
void set_field(Json& fields, const FieldPath& path, Json value) {
    Json* level = &fields;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Json& slot = (*level)[path[i]];
        if (!slot.is_object() || !slot.contains("mapValue")) slot = Json{{"mapValue", {{"fields", Json::object()}}}};
        Json& inner = slot["mapValue"]["fields"];
        if (!inner.is_object()) inner = Json::object();
        level = &inner;
    }
    (*level)[path.back()] = std::move(value);
}

// Leaves fields unchanged if a middle segment is missing or not a map; erasing an absent last name
// does nothing.
void erase_field(Json& fields, const FieldPath& path) {
    Json* level = &fields;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const auto it = level->find(path[i]);
        if (it == level->end() || !it->contains("mapValue")) return;
        Json& inner = (*it)["mapValue"]["fields"];
        if (!inner.is_object()) return;
        level = &inner;
    }
    level->erase(path.back());
}

// Splits with floor division, so negative times still give a valid time of day: -1 gives the day
// before the epoch at 23:59:59.999999.
std::string format_timestamp(std::int64_t micros) {
    std::int64_t secs = micros / 1'000'000;
    std::int64_t frac = micros % 1'000'000;
    if (frac < 0) {
        frac += 1'000'000;
        --secs;
    }
    std::int64_t days = secs / 86400;
    std::int64_t rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civil_from_days(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%06lldZ", static_cast<long long>(y), m, d,
                  static_cast<long long>(rem / 3600), static_cast<long long>(rem % 3600 / 60),
                  static_cast<long long>(rem % 60), static_cast<long long>(frac));
    return buf;
}

// Accepts only UTC ending in Z, with a four-digit year of at least 1 and optional fractional
// seconds. It returns epoch seconds plus nanoseconds.
std::optional<Timestamp> parse_timestamp(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SS[.f+]Z
    if (t.size() < 20 || t.back() != 'Z') return std::nullopt;
    const auto digits = [&](std::size_t pos, std::size_t n) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = pos; i < pos + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return std::nullopt;
    const auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2),
               s = digits(17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    if (*y < 1 || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    std::int32_t nanos = 0;
    const std::size_t body_end = t.size() - 1;
    if (body_end > 19) {
        // A dot must be followed by 1 to 9 digits. The fraction is scaled to nanoseconds, so .5
        // gives 500000000.
        if (t[19] != '.' || body_end == 20 || body_end - 20 > 9) return std::nullopt;
        const auto frac = digits(20, body_end - 20);
        if (!frac) return std::nullopt;
        nanos = *frac;
        for (std::size_t n = body_end - 20; n < 9; ++n) nanos *= 10;
    }
    const std::int64_t days = days_from_civil(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d));
    return Timestamp{days * 86400 + *h * 3600 + *mi * 60 + *s, nanos};
}

// Orders values by kind rank first, then within the kind. Both values must be normalised, because
// parsed timestamps and decoded bytes are used directly.
int compare_values(const Json& a, const Json& b) {
    const std::string& ka = a.begin().key();
    const std::string& kb = b.begin().key();
    const int ra = type_rank(ka), rb = type_rank(kb);
    if (ra != rb) return three_way(ra, rb);
    const Json& x = a.begin().value();
    const Json& y = b.begin().value();
    switch (ra) {
        case 0: return 0;
        case 1: return three_way(x.get<bool>(), y.get<bool>());
        case 2: return compare_numbers(a, b);
        case 3: return three_way(*parse_timestamp(x.get<std::string>()), *parse_timestamp(y.get<std::string>()));
        case 4:
        case 6: return three_way(x.get<std::string>(), y.get<std::string>());  // bytewise on UTF-8
        case 5:
            // Bytes compare by decoded content, not by their base64 text.
            return three_way(*decode_base64_to_string(x.get<std::string>()),
                             *decode_base64_to_string(y.get<std::string>()));
        case 7: {
            // Geo points order by latitude, then by longitude.
            const int c = three_way(x.value("latitude", 0.0), y.value("latitude", 0.0));
            return c != 0 ? c : three_way(x.value("longitude", 0.0), y.value("longitude", 0.0));
        }
        case 8: {
            const Json& va = x.at("values");
            const Json& vb = y.at("values");
            // Arrays compare item by item, and a prefix sorts first: [1] comes before [1, 2].
            for (std::size_t i = 0; i < va.size() && i < vb.size(); ++i)
                if (const int c = compare_values(va[i], vb[i]); c != 0) return c;
            return three_way(va.size(), vb.size());
        }
        default: {
            // Maps compare key by key in key order (nlohmann objects are sorted).
            const Json& fa = x.at("fields");
            const Json& fb = y.at("fields");
            auto ia = fa.begin();
            auto ib = fb.begin();
            for (; ia != fa.end() && ib != fb.end(); ++ia, ++ib) {
                if (const int c = three_way(ia.key(), ib.key()); c != 0) return c;
                if (const int c = compare_values(ia.value(), ib.value()); c != 0) return c;
            }
            // If one map runs out of keys first, it sorts first: the expression is true only for
            // the map with keys left.
            return three_way(ia != fa.end(), ib != fb.end());
        }
    }
}

}  // namespace zelt::local_cloud

// Values, field paths, times and the readers of request bodies.
#include <gtest/gtest.h>

#include "local_cloud/protocol/values.hpp"
#include "local_cloud/protocol/wire.hpp"
#include "local_cloud/secrets.hpp"

namespace zelt::local_cloud {
namespace {

// Backticks quote a segment so that dots, spaces and non-ASCII text stay part of one name. Inside
// quotes a backslash escapes the next character: the escaped backslash case yields a single
// backslash, and the escaped backtick yields a literal backtick.
TEST(LocalCloudFieldPath, ReadsPlainAndQuotedSegments) {
    const struct {
        const char* text;
        FieldPath expected;
    } cases[] = {
        {"a", {"a"}},
        {"meta.count", {"meta", "count"}},
        {"m.`2024-01-15`", {"m", "2024-01-15"}},
        {"m.`a.b`", {"m", "a.b"}},
        {R"(m.`back\\slash`)", {"m", R"(back\slash)"}},
        {R"(m.`back\`tick`)", {"m", "back`tick"}},
        {"m.`with space`", {"m", "with space"}},
        {"m.`ünï`", {"m", "ünï"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_field_path(c.text), c.expected) << c.text;
    // Each rejected path shows one rule: no empty path, no empty segment at either end or between
    // dots, no unclosed quote, no empty quoted segment, no backtick inside a plain segment, and
    // nothing after a closing quote.
    for (const char* bad : {"", ".", "a.", ".a", "a..b", "`open", "a.``", "a`b", "`a`b"})
        EXPECT_THROW(parse_field_path(bad), InvalidInput) << bad;
}

TEST(LocalCloudTimestamps, RoundTripAndRejectOffsets) {
    // The argument has six fractional digits in the output, so it counts microseconds from the
    // epoch.
    EXPECT_EQ(format_timestamp(0), "1970-01-01T00:00:00.000000Z");
    EXPECT_EQ(format_timestamp(1797301549460043), "2026-12-15T02:25:49.460043Z");
    // Minus one microsecond becomes the last microsecond of the previous second, not a negative
    // fraction.
    EXPECT_EQ(format_timestamp(-1), "1969-12-31T23:59:59.999999Z");
    const auto t = parse_timestamp("2024-01-15T08:30:00.123000000Z");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->seconds, 1705307400);
    EXPECT_EQ(t->nanos, 123000000);
    // Short fractions are padded on the right, so ".5" becomes 500000000 nanoseconds, not 5.
    EXPECT_EQ(parse_timestamp("2024-01-15T08:30:00.5Z")->nanos, 500000000);
    EXPECT_EQ(parse_timestamp("2024-01-15T08:30:00Z")->nanos, 0);
    // The rejected inputs cover an offset in place of Z, a space in place of T, month 13, a dot
    // with no digits, and ten fractional digits, which is one more than nanoseconds can hold.
    for (const char* bad : {"2024-01-15T08:30:00+00:00", "2024-01-15 08:30:00Z", "2024-13-01T00:00:00Z",
                            "2024-01-15T08:30:00.Z", "2024-01-15T08:30:00.1234567890Z", "x"})
        EXPECT_FALSE(parse_timestamp(bad)) << bad;
}

TEST(LocalCloudValues, NormaliseToOneStoredForm) {
    const struct {
        Json in;
        Json out;
    } cases[] = {
        {{{"integerValue", 42}}, {{"integerValue", "42"}}},
        {{{"integerValue", "-7"}}, {{"integerValue", "-7"}}},
        {{{"nullValue", nullptr}}, {{"nullValue", "NULL_VALUE"}}},
        {{{"doubleValue", "NaN"}}, {{"doubleValue", "NaN"}}},
        {{{"arrayValue", Json::object()}}, {{"arrayValue", {{"values", Json::array()}}}}},
        {{{"mapValue", {{"fields", {{"k", {{"integerValue", 1}}}}}}}},
         {{"mapValue", {{"fields", {{"k", {{"integerValue", "1"}}}}}}}}},
    };
    // Normalising gives each value a single stored spelling: integers become decimal strings, JSON
    // null becomes "NULL_VALUE", an empty arrayValue gains an empty "values" list, and map fields
    // are normalised recursively.
    for (const auto& c : cases) EXPECT_EQ(normalize_value(c.in), c.out) << c.in;
    // The rejected values: no type key, a fractional or out-of-range integer, a field of the wrong
    // JSON type, malformed base64, two type keys, an unknown type key, and an empty map key.
    const Json bad[] = {
        Json::object(),
        {{"integerValue", "1.5"}},
        {{"integerValue", "99999999999999999999"}},
        {{"stringValue", 1}},
        {{"bytesValue", "not base64!"}},
        {{"stringValue", "a"}, {"integerValue", "1"}},
        {{"somethingValue", 1}},
        {{"mapValue", {{"fields", {{"", {{"integerValue", "1"}}}}}}}},
    };
    for (const auto& b : bad) EXPECT_THROW(normalize_value(b), InvalidInput) << b;
}

// Within each type, order follows the value, not the text. NaN sorts below every other number.
// Integers and doubles are ordered together, so -3 falls between -Infinity and 2.5. Strings
// compare by bytes, so "B" sorts before "a". An empty array or map sorts before a non-empty one.
TEST(LocalCloudValues, OrderFollowsTheDatabasesTypeOrder) {
    // Each value sorts strictly before the next.
    const Json ascending[] = {
        {{"nullValue", "NULL_VALUE"}},
        {{"booleanValue", false}},
        {{"booleanValue", true}},
        {{"doubleValue", "NaN"}},
        {{"doubleValue", "-Infinity"}},
        {{"integerValue", "-3"}},
        {{"doubleValue", 2.5}},
        {{"integerValue", "3"}},
        {{"timestampValue", "1999-12-31T23:59:59.999Z"}},
        {{"timestampValue", "2000-01-01T00:00:00Z"}},
        {{"stringValue", "B"}},
        {{"stringValue", "a"}},
        {{"bytesValue", "AA=="}},
        {{"referenceValue", "projects/p/databases/(default)/documents/a/b"}},
        {{"geoPointValue", {{"latitude", 1.0}, {"longitude", 2.0}}}},
        {{"arrayValue", {{"values", Json::array()}}}},
        {{"arrayValue", {{"values", {{{"integerValue", "1"}}}}}}},
        {{"mapValue", {{"fields", Json::object()}}}},
        {{"mapValue", {{"fields", {{"a", {{"integerValue", "1"}}}}}}}},
    };
    // Each adjacent pair is checked in both directions, so a comparison that returns the same sign
    // for both orders fails.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(compare_values(ascending[i], ascending[i + 1]), 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(compare_values(ascending[i + 1], ascending[i]), 0);
    }
    // An integer and a double with the same numeric value compare equal despite their different
    // types.
    EXPECT_EQ(compare_values({{"integerValue", "2"}}, {{"doubleValue", 2.0}}), 0);
}

TEST(LocalCloudFields, MaskOperationsWorkThroughNestedMaps) {
    Json fields = Json::object();
    // The intermediate maps "a" and "b" do not exist yet, so set_field must create them.
    set_field(fields, {"a", "b", "c"}, {{"integerValue", "1"}});
    set_field(fields, {"a", "d"}, {{"stringValue", "x"}});
    ASSERT_NE(find_field(fields, {"a", "b", "c"}), nullptr);
    EXPECT_EQ(*find_field(fields, {"a", "d"}), (Json{{"stringValue", "x"}}));
    // Looking up beneath a string value gives nullptr instead of throwing.
    EXPECT_EQ(find_field(fields, {"a", "d", "e"}), nullptr);
    // Setting beneath a non-map replaces it with a map.
    set_field(fields, {"a", "d", "e"}, {{"booleanValue", true}});
    EXPECT_NE(find_field(fields, {"a", "d", "e"}), nullptr);
    erase_field(fields, {"a", "b"});
    // Erasing a path whose first segment is missing is a silent no-op.
    erase_field(fields, {"nope", "x"});
    EXPECT_EQ(find_field(fields, {"a", "b", "c"}), nullptr);
    // Erasing "a.b" removes only that branch, and its sibling "a.d" survives.
    EXPECT_NE(find_field(fields, {"a", "d"}), nullptr);
}

TEST(LocalCloudReaders, RejectWhatIsNotARequest) {
    EXPECT_THROW(read_json_object("[1]"), InvalidInput);
    EXPECT_THROW(read_json_object("{\"a\":"), InvalidInput);
    // A thousand nested arrays are refused, so parsing depth is bounded.
    EXPECT_THROW(read_json_object(std::string(1000, '[') + std::string(1000, ']')), InvalidInput);
    // Brackets inside a string literal do not count toward that depth.
    EXPECT_NO_THROW(read_json_object(R"({"s":"[[[[{{{{\"]]]"})"));

    // In form bodies, %2B decodes to '+', a bare '+' becomes a space, and a key without '=' gets
    // an empty value.
    EXPECT_EQ(
        read_form("grant_type=refresh_token&refresh_token=a%2Bb+c&x"),
        (std::map<std::string, std::string>{{"grant_type", "refresh_token"}, {"refresh_token", "a+b c"}, {"x", ""}}));
    // A '%' must be followed by exactly two hex digits.
    for (const char* bad : {"a=%", "a=%4", "a=%zz"}) EXPECT_THROW(read_form(bad), InvalidInput) << bad;

    // In the path, %2F decodes to a slash, which can produce "//". The query is a multimap, so
    // repeated keys are kept in order, "&&" adds no pair, and "=v" gives an empty key.
    const struct {
        const char* target;
        const char* path;
        std::multimap<std::string, std::string> query;
    } targets[] = {
        {"/v1/projects/p/databases/(default)/documents:commit?key=k",
         "/v1/projects/p/databases/(default)/documents:commit",
         {{"key", "k"}}},
        {"/a%20b+c/%2F%3F", "/a b+c//?", {}},  // '+' is a space only in the query
        {"/p?key=a&key=b&&flag&=v&m=a%2Bb+c",
         "/p",
         {{"key", "a"}, {"key", "b"}, {"flag", ""}, {"", "v"}, {"m", "a+b c"}}},
        {"/p?", "/p", {}},
        {"", "", {}},
    };
    for (const auto& t : targets) {
        const RequestTarget read = read_request_target(t.target);
        EXPECT_EQ(read.path, t.path) << t.target;
        EXPECT_EQ(read.query, t.query) << t.target;
    }
    for (const char* bad : {"/a%", "/a%2", "/%zz", "/p?key=%", "/p?%g0=1"})
        EXPECT_THROW(read_request_target(bad), InvalidInput) << bad;

    // A name is accepted only if it is under this project's documents root and has an even number
    // of segments, meaning collection and document pairs. Empty or ".." segments, another project
    // and the bare root are all refused.
    const std::string root = "projects/p/databases/(default)/documents/";
    EXPECT_EQ(read_document_name(root + "users/U/a/b", "p"), "users/U/a/b");
    for (const std::string& bad : {root + "users", root + "users/U/a", root + "users//a/b", root + "users/../a/b",
                                   std::string("projects/q/databases/(default)/documents/users/U"), root})
        EXPECT_THROW(read_document_name(bad, "p"), InvalidInput) << bad;

    const Json query = Json::parse(R"({"structuredQuery":{"from":[{"collectionId":"activities"}],
        "orderBy":[{"field":{"fieldPath":"at"},"direction":"DESCENDING"}],"limit":{"value":3}}})");
    // The limit is read from its {"value": n} wrapper, and the direction string DESCENDING sets
    // the descending flag.
    const Query q = read_run_query(query);
    EXPECT_EQ(q.collection_id, "activities");
    ASSERT_EQ(q.order.size(), 1u);
    EXPECT_TRUE(q.order[0].descending);
    EXPECT_EQ(q.limit, 3);
    // An empty where clause is refused as unsupported, while a negative limit is refused as
    // invalid input.
    EXPECT_THROW(read_run_query(Json::parse(R"({"structuredQuery":{"from":[{"collectionId":"a"}],"where":{}}})")),
                 Unsupported);
    EXPECT_THROW(read_run_query(Json::parse(R"({"structuredQuery":{"from":[{"collectionId":"a"}],"limit":-1}})")),
                 InvalidInput);
}

TEST(LocalCloudReaders, BoundTheListsAQueryCarriesAndTheBytesOfANameBeforeUse) {
    const auto query_with = [](const char* member, const Json& value) {
        Json q = {{"structuredQuery", {{"from", {{{"collectionId", "a"}}}}}}};
        q["structuredQuery"][member] = value;
        return q;
    };
    const Json order = {{"field", {{"fieldPath", "at"}}}};
    const Json filter = {{"fieldFilter", {{"field", {{"fieldPath", "at"}}}, {"op", "EQUAL"}}}};
    const auto composite = [](const Json& parts) {
        return Json{{"compositeFilter", {{"op", "AND"}, {"filters", parts}}}};
    };
    // Thirty-two orderBy entries is the largest accepted count, and thirty-three already fails.
    EXPECT_EQ(read_run_query(query_with("orderBy", Json(std::vector<Json>(32, order)))).order.size(), 32u);
    EXPECT_THROW(read_run_query(query_with("orderBy", Json(std::vector<Json>(33, order)))), InvalidInput);
    EXPECT_THROW(read_run_query(query_with("orderBy", Json(std::vector<Json>(120000, order)))), InvalidInput);
    // Filters are not offered, but a flood of them is refused as too many first.
    EXPECT_THROW(read_run_query(query_with("where", composite(Json(std::vector<Json>(100, filter))))), Unsupported);
    // A hundred filters pass the count check and only then fail as unsupported, while a hundred
    // and one fail the count first.
    EXPECT_THROW(read_run_query(query_with("where", composite(Json(std::vector<Json>(101, filter))))), InvalidInput);
    // Each inner list holds only 60 filters, but together they hold 120, so the cap counts across
    // the whole nested tree, not per list.
    const Json nested = composite(
        Json::array({composite(Json(std::vector<Json>(60, filter))), composite(Json(std::vector<Json>(60, filter)))}));
    EXPECT_THROW(read_run_query(query_with("where", nested)), InvalidInput);

    // The literal is split so that the hex escape stops after \xbc instead of absorbing the
    // letters of "ber".
    EXPECT_NO_THROW(
        check_document_path("users/U/days/\xc3\xbc"
                            "ber"));
    // Each name holds one UTF-8 flaw: a byte that is never valid, a lead byte cut off by '/', an
    // encoded surrogate, and an overlong form.
    for (const std::string bad : {"users/U/a/\xff", "users/\xc3/a/b", "users/U/a/\xed\xa0\x80", "users/U/a/\xc0\xaf"})
        EXPECT_THROW(check_document_path(bad), InvalidInput) << bad;
}

}  // namespace
}  // namespace zelt::local_cloud

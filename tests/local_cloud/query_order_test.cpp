// Queries order and limit in the database; they must answer exactly what
// sorting every document in memory answers (the comparator below), for every
// kind of value, ties, missing and nested fields, and after an upgrade of a
// database written before the sort keys existed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>

#include "cloud_client.hpp"
#include "local_cloud/documents/documents.hpp"
#include "local_cloud/protocol/values.hpp"
#include "local_cloud/protocol/wire.hpp"
#include "local_cloud/storage/order_key.hpp"

namespace zelt::local_cloud::testing {
namespace {

// The caller's uid for every run_query below; the collection under test lies beneath this uid's
// users document, and the queries are asked with parent "users/U".
const std::string k_uid = "U";
// The only collection the queries read; stored_children selects exactly its direct children, 240
// documents.
const std::string k_collection = "users/U/items";

// Orders document paths segment by segment rather than as plain strings. For "c/a/b" against
// "c/a-b" the segments "a" and "a-b" meet first, and "a" is a prefix of "a-b", so "c/a/b" comes
// first; a byte compare would put "c/a-b" first because '-' is below '/'. Returns -1, 0 or 1 like
// compare_values, so both can share the loop in sorted_in_memory.
int compare_names(const std::string& a, const std::string& b) {
    const auto segments = [](const std::string& path) {
        std::vector<std::string> out;
        // The bound is inclusive, so a path ending in '/' gets a final empty segment and an empty
        // path gives one empty segment; a find that returns npos is clamped to the size, which
        // closes the last segment.
        for (std::size_t start = 0; start <= path.size();) {
            const auto slash = std::min(path.find('/', start), path.size());
            out.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        return out;
    };
    const auto sa = segments(a), sb = segments(b);
    // For strings this yields std::strong_ordering, which the next line folds into an int.
    const auto c = std::lexicographical_compare_three_way(sa.begin(), sa.end(), sb.begin(), sb.end());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The in-memory answer: drop documents without an ordered field, sort stably
// by the terms and then the name (the last term's direction), limit.
Json sorted_in_memory(std::vector<StoredDocument> docs, const Query& query, const std::string& read_time) {
    const auto by_name = [](const Order& o) { return o.field.size() == 1 && o.field[0] == "__name__"; };
    std::vector<Order> order = query.order;
    // A document is dropped when any ordered field other than __name__ cannot be found in it, for
    // example meta.n where meta is a string or absent.
    std::erase_if(docs, [&](const StoredDocument& d) {
        return std::any_of(order.begin(), order.end(),
                           [&](const Order& o) { return !by_name(o) && !find_field(d.fields, o.field); });
    });
    // The name becomes the final tiebreaker, in the last term's direction, or ascending when there
    // are no terms. For example, orderBy v DESCENDING becomes v DESCENDING then __name__
    // DESCENDING. An explicit trailing __name__ is kept as given.
    if (order.empty() || !by_name(order.back()))
        order.push_back(Order{{"__name__"}, !order.empty() && order.back().descending});
    std::stable_sort(docs.begin(), docs.end(), [&](const StoredDocument& a, const StoredDocument& b) {
        for (const auto& o : order) {
            // Dereferencing both lookups relies on the erase above, which kept only documents that
            // hold every ordered field.
            const int c = by_name(o) ? compare_names(a.path, b.path)
                                     : compare_values(*find_field(a.fields, o.field), *find_field(b.fields, o.field));
            // The first term that differs decides, and a descending term swaps the test from c < 0
            // to c > 0. A __name__ term in the middle of the list decides every pair by itself,
            // since paths differ, so the terms after it are never reached.
            if (c != 0) return o.descending ? c > 0 : c < 0;
        }
        return false;
    });
    // A limit of 0 empties the list; a limit above the count, such as 1000 here, keeps every
    // document.
    if (query.limit && docs.size() > static_cast<std::size_t>(*query.limit))
        docs.resize(static_cast<std::size_t>(*query.limit));
    Json out = Json::array();
    for (const auto& d : docs)
        out.push_back({{"document",
                        {{"name", document_name(k_project, d.path)},
                         {"fields", d.fields},
                         {"createTime", format_timestamp(d.create_us)},
                         {"updateTime", format_timestamp(d.update_us)}}},
                       {"readTime", read_time}});
    // With nothing left, the answer is still one element carrying only readTime;
    // expect_same_answers reads readTime from element 0 either way.
    if (out.empty()) out.push_back({{"readTime", read_time}});
    return out;
}

// Few distinct values per kind, so most orders meet ties. `loose` adds an
// integer beyond 2^53 that equals a double in the list without being it.
Json random_value(std::mt19937& rng, int depth = 0, bool loose = false) {
    // Draws in [0, n) from the generator's raw output, so one seed always repeats the same values.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const std::vector<std::string> texts = {"", "a", "ab", "a\u0000b", "a\u0000", "B", "\u00e9t\u00e9", "z"};
    // The first two name the same instant with and without fraction digits, so that ties occur
    // across spellings; one instant lies before 1970.
    static const std::vector<std::string> times = {"2024-01-01T00:00:00Z",     "2024-01-01T00:00:00.000000000Z",
                                                   "2024-01-01T00:00:00.5Z",   "2024-01-01T00:00:00.500001Z",
                                                   "1969-12-31T23:59:59.999Z", "2023-12-31T23:59:59Z"};
    // From depth 2 on, only cases 0 to 8 can be drawn, so arrays and maps nest at most two levels
    // deep.
    switch (pick(depth > 1 ? 9 : 11)) {
        case 0: return {{"nullValue", nullptr}};
        case 1: return {{"booleanValue", pick(2) == 1}};
        case 2: {
            // Without loose, pick gets the size minus one, so the last entry is never drawn. That
            // entry, 2^53 + 1, becomes 9007199254740992.0 when converted to double. It therefore
            // meets the double below as equal while differing from the integer 9007199254740992.
            static const std::vector<std::string> ints = {
                "-3", "0", "5", "9223372036854775807", "-9223372036854775808", "9007199254740992", "9007199254740993"};
            return {{"integerValue",
                     ints[static_cast<std::size_t>(pick(static_cast<int>(ints.size()) - (loose ? 0 : 1)))]}};
        }
        case 3: {
            // NaN and the infinities are JSON strings because JSON numbers cannot hold them; -0.0
            // and 0.0 are both present so signed zeros meet.
            static const std::vector<Json> doubles = {5.0,   -0.0,       0.0,        2.5, -1e300, 9007199254740992.0,
                                                      "NaN", "Infinity", "-Infinity"};
            return {{"doubleValue", doubles[static_cast<std::size_t>(pick(static_cast<int>(doubles.size())))]}};
        }
        case 4: return {{"timestampValue", times[static_cast<std::size_t>(pick(static_cast<int>(times.size())))]}};
        case 5: return {{"stringValue", texts[static_cast<std::size_t>(pick(static_cast<int>(texts.size())))]}};
        case 6:
            return {{"bytesValue",
                     std::vector<std::string>{"", "AA==", "AAE=", "/w==", "YQ=="}[static_cast<std::size_t>(pick(5))]}};
        case 7:
            // Only the first three texts form the last segment, so references share prefixes and
            // tie often.
            return {{"referenceValue",
                     "projects/p/databases/(default)/documents/c/" + texts[static_cast<std::size_t>(pick(3))]}};
        case 8: return {{"geoPointValue", {{"latitude", pick(2) * 1.5}, {"longitude", pick(3) - 1.0}}}};
        case 9: {
            Json values = Json::array();
            for (int i = pick(3); i > 0; --i) values.push_back(random_value(rng, depth + 1, loose));
            return {{"arrayValue", {{"values", values}}}};
        }
        default: {
            Json fields = Json::object();
            for (int i = pick(3); i > 0; --i)
                fields[texts[static_cast<std::size_t>(1 + pick(4))]] = random_value(rng, depth + 1, loose);
            return {{"mapValue", {{"fields", fields}}}};
        }
    }
}

// Builds one document's fields, each absent part of the time, so every order term drops some
// documents. "n" mixes integers 0 to 3 with doubles 0.0 to 3.5 so that 2 and 2.0 tie. "meta" is
// either a map holding "n" or a string, which leaves meta.n missing. "a.b" is one field whose name
// holds a dot.
Json random_fields(std::mt19937& rng) {
    Json fields = Json::object();
    if (rng() % 5 != 0)
        fields["n"] =
            rng() % 2 ? Json{{"integerValue", std::to_string(rng() % 4)}} : Json{{"doubleValue", (rng() % 8) / 2.0}};
    if (rng() % 6 != 0) fields["v"] = random_value(rng);
    if (rng() % 3 == 0)
        fields["meta"] = {{"mapValue", {{"fields", {{"n", random_value(rng, 2)}}}}}};
    else if (rng() % 4 == 0)
        fields["meta"] = {{"stringValue", "not a map"}};
    if (rng() % 7 == 0) fields["a.b"] = {{"integerValue", std::to_string(rng() % 2)}};
    return normalize_fields(fields);
}

class QueryOrder : public ::testing::Test {
protected:
    void SetUp() override {
        open_store();
        // A fixed seed keeps the 240 documents, and so any failure, the same on every run.
        std::mt19937 rng(7);
        const std::vector<std::string> ids = {"a", "a0", "A", "b", "\u00e9", "a-b", "0", "zz", "Z9"};
        m_store->commit([&](DocumentWriter& db, std::int64_t at) {
            for (int i = 0; i < 240; ++i) {
                // Nine id stems cycle with i / 9 appended: i = 0 gives "a0", i = 1 gives "a00" and
                // i = 10 gives "a01". Creation times step down by one per document, so each
                // createTime differs.
                const std::string id = ids[static_cast<std::size_t>(i) % ids.size()] + std::to_string(i / 9);
                db.put(StoredDocument{k_collection + "/" + id, random_fields(rng), at - i, at});
            }
            // Neighbours the query must not see: a grandchild and another collection.
            db.put(StoredDocument{k_collection + "/a0/sub/x", random_fields(rng), at, at});
            // The grandchild sits under "a0", which is itself a child written above.
            db.put(StoredDocument{"users/U/other/a", random_fields(rng), at, at});
        });
    }

    // The Documents object is built on *m_store, so it is released first; both are released before
    // the file is opened again.
    void open_store() {
        m_documents.reset();
        m_store.reset();
        auto store = Store::open((m_dir.path / "cloud.sqlite3").string());
        ASSERT_TRUE(store) << store.error();
        m_store = std::move(*store);
        m_documents = std::make_unique<Documents>(*m_store, k_project);
    }

    // Lists the children through a separate read-only SQLite connection, selecting on the
    // collection column, then loads each one through the store. The expectation therefore never
    // passes through run_query.
    std::vector<StoredDocument> stored_children() {
        std::vector<StoredDocument> out;
        sqlite3* db = nullptr;
        sqlite3_open_v2((m_dir.path / "cloud.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT path FROM documents WHERE collection = ?1", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, k_collection.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.push_back(*m_store->document(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }

    void expect_same_answers() {
        const auto docs = stored_children();
        // Exactly 240 shows that neither the grandchild nor the other collection is selected.
        ASSERT_EQ(docs.size(), 240u);
        // The orders cover no terms, each direction, nested and backquoted paths, a repeated
        // field, and __name__ first, last and in the middle.
        const std::vector<std::string> orders = {
            "[]",
            R"([{"field":{"fieldPath":"n"}}])",
            R"([{"field":{"fieldPath":"n"},"direction":"DESCENDING"}])",
            R"([{"field":{"fieldPath":"v"}}])",
            R"([{"field":{"fieldPath":"v"},"direction":"DESCENDING"},{"field":{"fieldPath":"__name__"},"direction":"DESCENDING"}])",
            R"([{"field":{"fieldPath":"meta.n"},"direction":"DESCENDING"}])",
            R"([{"field":{"fieldPath":"meta"}}])",
            R"([{"field":{"fieldPath":"`a.b`"}},{"field":{"fieldPath":"v"},"direction":"DESCENDING"}])",
            R"([{"field":{"fieldPath":"n"}},{"field":{"fieldPath":"v"},"direction":"DESCENDING"}])",
            R"([{"field":{"fieldPath":"n"},"direction":"DESCENDING"},{"field":{"fieldPath":"n"}},{"field":{"fieldPath":"v"}}])",
            R"([{"field":{"fieldPath":"__name__"},"direction":"DESCENDING"}])",
            R"([{"field":{"fieldPath":"__name__"}},{"field":{"fieldPath":"meta.n"}}])",
            R"([{"field":{"fieldPath":"v"}},{"field":{"fieldPath":"__name__"},"direction":"DESCENDING"},{"field":{"fieldPath":"n"}}])",
        };
        for (const auto& order : orders) {
            // The limits are none, zero, one, a middle value, and one above the document count.
            for (const std::string limit : {"", ",\"limit\":0", ",\"limit\":1", ",\"limit\":7", ",\"limit\":1000"}) {
                const std::string body =
                    R"({"structuredQuery":{"from":[{"collectionId":"items"}],"orderBy":)" + order + limit + "}}";
                const auto reply = m_documents->run_query(k_uid, "users/U", body);
                ASSERT_EQ(reply.status, 200) << body << "\n" << reply.body;
                const Json answer = Json::parse(reply.body);
                // readTime comes from the server's own reply, so it is copied into the
                // expectation; element 0 exists even for an empty answer.
                const std::string read_time = answer.at(0).at("readTime");
                // The query is parsed from the same body by read_run_query, so both sides see one
                // Query.
                const Json expected = sorted_in_memory(docs, read_run_query(Json::parse(body)), read_time);
                // The serialized texts are compared, so field order and number spelling must match
                // as well as document order.
                EXPECT_EQ(reply.body, expected.dump()) << body;
            }
        }
    }

    TempDir m_dir;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<Documents> m_documents;
};

TEST_F(QueryOrder, DatabaseOrderingAnswersExactlyWhatSortingInMemoryAnswers) { expect_same_answers(); }

TEST_F(QueryOrder, ADatabaseWrittenBeforeSortKeysIsUpgradedOnOpen) {
    // The store handles are released before a raw connection changes the file.
    m_documents.reset();
    m_store.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((m_dir.path / "cloud.sqlite3").c_str(), &db), SQLITE_OK);
    // Dropping field_keys and the collection index and setting user_version to 0 leaves the file
    // as a database from before the sort keys. open_store must rebuild them for the same answers
    // to come back.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE field_keys; DROP INDEX documents_by_collection; PRAGMA user_version = 0;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    open_store();
    expect_same_answers();
}

TEST(OrderKey, KeysOrderAsTheValuesCompare) {
    // 400 values, with the loose integer included, give 160,000 ordered pairs, so each pair is
    // checked both ways round.
    std::mt19937 rng(11);
    std::vector<Json> values;
    for (int i = 0; i < 400; ++i) values.push_back(normalize_value(random_value(rng, 0, true)));
    for (const auto& a : values)
        for (const auto& b : values) {
            const int by_value = compare_values(a, b);
            // The keys are compared with compare, and the sign must match the comparator's.
            const int by_key = order_key(a).compare(order_key(b));
            // Integers beyond 2^53 against an equal double are the one place
            // the comparator is not an order (it is not transitive there).
            const bool loose = (a.contains("integerValue") && b.contains("doubleValue")) ||
                               (a.contains("doubleValue") && b.contains("integerValue"));
            // For example, integer 2^53 + 1 equals double 2^53, and that double equals integer
            // 2^53, yet the two integers differ, so no key order can keep both equalities. Such
            // pairs are skipped only when the comparator calls them equal.
            if (loose && by_value == 0) continue;
            ASSERT_EQ(by_value < 0, by_key < 0) << a.dump() << " vs " << b.dump();
            ASSERT_EQ(by_value == 0, by_key == 0) << a.dump() << " vs " << b.dump();
        }
}

}  // namespace
}  // namespace zelt::local_cloud::testing

// The hosted service's limits, held here as well: one document's size and
// depth, sort keys that grow with the document rather than with its depth,
// and answers and request bodies whose memory stays bounded whatever is
// asked. The service runs in a process of its own so its memory is its own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "cloud_client.hpp"
#include "cloud_process.hpp"

namespace zelt::local_cloud::testing {
namespace {

constexpr std::size_t k_mib = 1024 * 1024;
constexpr std::size_t k_document_limit = 1'048'576;

// A field of /proc/<pid>/status, in bytes.
std::size_t status_bytes(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// How far the process's resident memory rose above where it stood while
// `work` ran, from its high-water mark; none where the mark cannot be reset.
template <class Work>
std::optional<std::size_t> peak_rise(pid_t pid, Work work) {
    {
        std::ofstream reset("/proc/" + std::to_string(pid) + "/clear_refs");
        reset << "5";
        reset.flush();
        if (!reset) return std::nullopt;
    }
    const std::size_t before = status_bytes(pid, "VmRSS");
    work();
    const std::size_t peak = status_bytes(pid, "VmHWM");
    return peak > before ? peak - before : 0;
}

// The resident memory once it is below `bound`, or where it stands after a
// minute: the service gives memory back after it has answered, so a reply
// can arrive before the memory goes.
std::size_t resident_once_below(pid_t pid, std::size_t bound) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::size_t resident = status_bytes(pid, "VmRSS");
    while (resident >= bound && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        resident = status_bytes(pid, "VmRSS");
    }
    return resident;
}

Json string_value(std::size_t bytes) { return {{"stringValue", std::string(bytes, 'x')}}; }

// `levels` maps one inside the next under "m", each holding `fill` too.
Json nested_maps(int levels, const Json& fill = Json::object()) {
    Json fields = fill;
    for (int i = 0; i < levels; ++i) {
        Json outer = fill;
        outer["m"] = {{"mapValue", {{"fields", fields}}}};
        fields = std::move(outer);
    }
    return fields;
}

class LocalCloudLimits : public ::testing::Test {
protected:
    void SetUp() override {
        m_cloud.emplace(m_dir.path.string());
        const auto r = client().account("signUp", {{"email", "ada@example.com"}, {"password", "secret123"}});
        ASSERT_EQ(r.status, 200) << r.raw;
        m_token = r.body["idToken"];
        m_uid = r.body["localId"];
    }
    CloudClient client() const { return CloudClient(m_cloud->port()); }
    pid_t pid() const { return m_cloud->pid(); }
    std::string path(const std::string& rest) const { return "users/" + m_uid + "/" + rest; }

    Reply set(const std::string& doc, const Json& fields, const Json& mask = nullptr) {
        Json write = {{"update", {{"name", CloudClient::name(path(doc))}, {"fields", fields}}}};
        if (!mask.is_null()) write["updateMask"] = {{"fieldPaths", mask}};
        return client().rpc(":commit", {{"writes", {write}}}, m_token);
    }
    Reply query(const std::string& collection, std::optional<int> limit = std::nullopt) {
        Json q = {{"from", {{{"collectionId", collection}}}}};
        if (limit) q["limit"] = *limit;
        return client().rpc("/users/" + m_uid + ":runQuery", {{"structuredQuery", q}}, m_token);
    }

    TempDir m_dir;
    std::optional<CloudProcess> m_cloud;
    std::string m_token, m_uid;
};

void expect_refused(const Reply& r, const std::string& naming) {
    EXPECT_EQ(r.status, 400) << r.raw.substr(0, 300);
    EXPECT_EQ(r.body.is_object() ? r.body["error"].value("status", "") : "", "INVALID_ARGUMENT");
    EXPECT_NE(error_message(r).find(naming), std::string::npos) << error_message(r);
}

TEST_F(LocalCloudLimits, ADocumentIsMeasuredAndBoundedAsTheHostedServiceDoes) {
    // One string field "s" at users/U/limits/d: the name's segments and the
    // field name at their bytes + 1, + 16 for the name, the string's bytes
    // + 1, + 32 for the document.
    const std::size_t overhead = (5 + 1) + (m_uid.size() + 1) + (6 + 1) + (1 + 1) + 16 + (1 + 1) + 1 + 32;
    const std::size_t fits = k_document_limit - overhead;
    EXPECT_EQ(set("limits/d", {{"s", string_value(fits)}}).status, 200);
    expect_refused(set("limits/d", {{"s", string_value(fits + 1)}}),
                   "its size (1,048,577 bytes) exceeds the maximum allowed size of 1,048,576 bytes");
    const std::string base = std::string("/v1/projects/") + k_project + "/databases/(default)/documents/";
    expect_refused(client().patch(base + path("limits/p"), {{"fields", {{"s", string_value(fits + 1)}}}}, m_token),
                   "1,048,576 bytes");
    // A merge is measured as the document it makes.
    expect_refused(set("limits/d", {{"t", string_value(10)}}, Json::array({"t"})), "exceeds the maximum allowed size");
    EXPECT_EQ(client()
                  .rpc(":batchGet", {{"documents", {CloudClient::name(path("limits/d"))}}}, m_token)
                  .body[0]["found"]["fields"]["s"]["stringValue"]
                  .get_ref<const std::string&>()
                  .size(),
              fits);

    // Maps and arrays nest 20 levels at most; a top-level map is the first.
    EXPECT_EQ(set("deep/twenty", nested_maps(20)).status, 200);
    expect_refused(set("deep/twentyone", nested_maps(21)), "past the maximum of 20 levels");
    expect_refused(set("deep/thirtyeight", nested_maps(38)), "38 levels deep");
    Json in_array = nested_maps(19);
    in_array["list"] = {{"arrayValue", {{"values", {{{"mapValue", {{"fields", nested_maps(19)}}}}}}}}};
    expect_refused(set("deep/array", in_array), "21 levels deep");
    // A merge through a long field path is measured the same way.
    std::string long_path = "a";
    for (int i = 0; i < 21; ++i) long_path += ".a";
    Json chain = {{"nullValue", nullptr}};
    for (int i = 0; i < 22; ++i) chain = {{"mapValue", {{"fields", {{"a", chain}}}}}};
    expect_refused(set("deep/twenty", chain["mapValue"]["fields"], Json::array({long_path})), "levels deep");
    EXPECT_EQ(query("deep").body.size(), 1u);  // only the twenty-level one was written
}

TEST_F(LocalCloudLimits, SortKeysOfADocumentAtTwentyLevelsGrowWithItsSizeNotItsDepth) {
    // 1 MiB over twenty levels of maps, every level holding a long string and the next map.
    const Json doc = nested_maps(20, {{"s", string_value(48'000)}});
    ASSERT_EQ(set("deep/d", doc).status, 200);
    ASSERT_EQ(set("deep/e", {{"s", string_value(20)}}).status, 200);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((m_dir.path / "cloud.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT COUNT(*), SUM(length(key)), MAX(length(key)), SUM(length(field)) "
                                 "FROM field_keys WHERE path = ?1",
                                 -1, &s, nullptr),
              SQLITE_OK);
    const std::string stored = path("deep/d");
    sqlite3_bind_text(s, 1, stored.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const auto rows = sqlite3_column_int64(s, 0), keys = sqlite3_column_int64(s, 1),
               longest = sqlite3_column_int64(s, 2), fields = sqlite3_column_int64(s, 3);
    sqlite3_finalize(s);
    sqlite3_close(db);
    std::printf(
        "sort keys of a %zu-byte document at 20 levels: %lld rows, %lld key bytes (longest %lld), %lld path bytes\n",
        doc.dump().size(), static_cast<long long>(rows), static_cast<long long>(keys), static_cast<long long>(longest),
        static_cast<long long>(fields));
    EXPECT_EQ(rows, 21 + 20);  // every field can still be ordered by
    EXPECT_LE(longest, 1500);
    EXPECT_LE(keys + fields, 64 * 1024);

    // Ordering by a top-level value still follows the values, as far as their first bytes.
    const auto ordered =
        client().rpc("/users/" + m_uid + ":runQuery",
                     {{"structuredQuery",
                       {{"from", {{{"collectionId", "deep"}}}}, {"orderBy", {{{"field", {{"fieldPath", "s"}}}}}}}}},
                     m_token);
    ASSERT_EQ(ordered.status, 200) << ordered.raw.substr(0, 300);
    ASSERT_EQ(ordered.body.size(), 2u);
    EXPECT_EQ(ordered.body[0]["document"]["name"], CloudClient::name(path("deep/e")));  // the shorter text first
    EXPECT_EQ(ordered.body[1]["document"]["name"], CloudClient::name(path("deep/d")));
}

// The service's resident memory may rise this far above idle for one
// request, whatever it asks for.
constexpr std::size_t k_answer_memory = 64 * k_mib;

TEST_F(LocalCloudLimits, AnswersKeepTheServicesMemoryBoundedWhateverIsAsked) {
    const Json big = {{"s", string_value(k_document_limit - 200)}};
    ASSERT_EQ(set("big/one", big).status, 200);
    Reply r;
    const auto batch = peak_rise(pid(), [&] {
        r = client().rpc(":batchGet",
                         {{"documents", std::vector<std::string>(150, CloudClient::name(path("big/one")))}}, m_token);
    });
    if (!batch) GTEST_SKIP() << "the high-water mark of the service's memory cannot be reset here";
    std::printf("batchGet of one 1 MiB document named 150 times: status %d, service peak +%zu MiB\n", r.status,
                *batch / k_mib);
    expect_refused(r, "33,554,432 bytes");
    EXPECT_LT(*batch, k_answer_memory);

    for (int i = 0; i < 100; i += 3) {
        Json writes = Json::array();
        for (int j = i; j < std::min(i + 3, 100); ++j)
            writes.push_back(
                {{"update", {{"name", CloudClient::name(path("many/d" + std::to_string(j)))}, {"fields", big}}}});
        ASSERT_EQ(client().rpc(":commit", {{"writes", writes}}, m_token).status, 200);
    }
    const auto unlimited = *peak_rise(pid(), [&] { r = query("many"); });
    std::printf("runQuery without a limit over 100 documents of 1 MiB: status %d, service peak +%zu MiB\n", r.status,
                unlimited / k_mib);
    expect_refused(r, "33,554,432 bytes");
    EXPECT_LT(unlimited, k_answer_memory);

    // An answer within the bound is given whole.
    const auto limited = *peak_rise(pid(), [&] { r = query("many", 20); });
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), 20u);
    EXPECT_LT(limited, k_answer_memory);
}

TEST_F(LocalCloudLimits, ParsingABurstOfLargeBodiesIsBoundedAndItsMemoryGivenBack) {
    const auto burst = [&](const std::function<std::string(int)>& body, std::vector<int>& statuses) {
        statuses.assign(16, 0);
        std::vector<std::thread> senders;
        for (int i = 0; i < 16; ++i)
            senders.emplace_back([&, i] {
                statuses[static_cast<std::size_t>(i)] =
                    client()
                        .patient()
                        .post(std::string("/v1/projects/") + k_project + "/databases/(default)/documents:commit?key=k",
                              body(i), m_token)
                        .status;
            });
        for (auto& s : senders) s.join();
    };
    const auto commit_of = [&](int i, const std::string& fields) {
        return R"({"writes":[{"update":{"name":")" + CloudClient::name(path("burst/d" + std::to_string(i))) +
               R"(","fields":)" + fields + "}}]}";
    };
    // Sixteen bodies just under 4 MiB of tiny values.
    std::string tiny = R"({"a":{"arrayValue":{"values":[)";
    while (tiny.size() < 4 * k_mib - 512) tiny += "0,";
    tiny += "0]}}}";
    std::vector<int> statuses;
    const std::size_t idle = status_bytes(pid(), "VmRSS");
    const auto parsed = peak_rise(pid(), [&] { burst([&](int i) { return commit_of(i, tiny); }, statuses); });
    if (!parsed) GTEST_SKIP() << "the high-water mark of the service's memory cannot be reset here";
    std::printf("16 parallel 4 MiB bodies of tiny values: service peak +%zu MiB\n", *parsed / k_mib);
    for (const int status : statuses) EXPECT_EQ(status, 400);
    EXPECT_LT(*parsed, 16 * 4 * k_mib + 32 * k_mib);  // the bodies themselves, and little more

    // Sixteen documents of 40,000 fields each are taken, a few parsed at a
    // time, and their memory goes back.
    std::string wide = "{";
    for (int f = 0; f < 40'000; ++f) wide += (f ? R"(,"f)" : R"("f)") + std::to_string(f) + R"(":{"integerValue":"1"})";
    wide += "}";
    const auto taken = *peak_rise(pid(), [&] { burst([&](int i) { return commit_of(i, wide); }, statuses); });
    for (const int status : statuses) EXPECT_EQ(status, 200);
    const std::size_t after = resident_once_below(pid(), idle + 32 * k_mib);
    std::printf("16 commits of a 40,000-field document: service peak +%zu MiB, afterwards %+lld MiB beside idle\n",
                taken / k_mib,
                (static_cast<long long>(after) - static_cast<long long>(idle)) / static_cast<long long>(k_mib));
    EXPECT_LT(taken, 192 * k_mib);
    EXPECT_LT(after, idle + 32 * k_mib);
}

}  // namespace
}  // namespace zelt::local_cloud::testing

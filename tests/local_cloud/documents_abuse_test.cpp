// The document endpoints against hostile callers: overlong lists and paths
// that are not text.
#include <gtest/gtest.h>

#include <vector>

#include "abuse_fixture.hpp"
#include "lib/base64.hpp"

namespace zelt::local_cloud::testing {
namespace {

// --- lists and paths ---

TEST_F(LocalCloudAbuse, OverlongListsAreRefusedQuicklyAndWhole) {
    start();
    const std::string token = sign_up("ada@example.com");
    const auto uid_of = [&] {
        // The token's middle segment, between its first and last dot, is base64url-decoded and
        // parsed as JSON to read the caller's user_id; the decoded result is dereferenced without
        // a check, so the test assumes it decodes.
        const std::string payload = token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
        return Json::parse(*zelt::decode_base64_to_string(payload, zelt::base64_url))["user_id"].get<std::string>();
    };
    const std::string uid = uid_of();
    std::vector<Json> writes;
    // 501 writes, one past the limit the reply names; every name lies under the caller's own user
    // path, so only the count can be the reason for refusal.
    for (int i = 0; i < 501; ++i)
        writes.push_back({{"update", {{"name", CloudClient::name("users/" + uid + "/x/d" + std::to_string(i))}}}});
    const auto commit = client().rpc(":commit", {{"writes", writes}}, token);
    EXPECT_EQ(commit.status, 400);
    EXPECT_EQ(error_message(commit), "a commit holds at most 500 writes");
    // Dropping one leaves exactly 500, which must be accepted, so the limit is inclusive.
    writes.pop_back();
    EXPECT_EQ(client().rpc(":commit", {{"writes", writes}}, token).status, 200);

    const Json order = {{"field", {{"fieldPath", "at"}}}};
    const auto query = client().rpc(
        "/users/" + uid + ":runQuery",
        {{"structuredQuery", {{"from", {{{"collectionId", "x"}}}}, {"orderBy", std::vector<Json>(33, order)}}}}, token);
    EXPECT_EQ(query.status, 400);
    EXPECT_EQ(error_message(query), "a query holds at most 32 orderings");
    const Json filter = {
        {"fieldFilter", {{"field", {{"fieldPath", "at"}}}, {"op", "EQUAL"}, {"value", {{"nullValue", nullptr}}}}}};
    const auto filtered = client().rpc(
        "/users/" + uid + ":runQuery",
        {{"structuredQuery",
          {{"from", {{{"collectionId", "x"}}}},
           {"where", {{"compositeFilter", {{"op", "AND"}, {"filters", std::vector<Json>(101, filter)}}}}}}}},
        token);
    EXPECT_EQ(filtered.status, 400);
    EXPECT_EQ(error_message(filtered), "a query holds at most 100 filters");
}

TEST_F(LocalCloudAbuse, APathThatIsNotTextIsRefusedBeforeAnyWrite) {
    start();
    const std::string token = sign_up("ada@example.com");
    const std::string payload = token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
    const std::string uid = Json::parse(*zelt::decode_base64_to_string(payload, zelt::base64_url))["user_id"];
    const std::string base = std::string("/v1/projects/") + k_project + "/databases/(default)/documents/users/" + uid;
    // A valid document is written first, so the listing below can show that none of the refused
    // paths added anything.
    ASSERT_EQ(client().patch(base + "/notes/fine", {{"fields", Json::object()}}, token).status, 200);

    // Each path carries percent-encoded bytes that do not form valid text; both a write and a read
    // of it must be refused with 400.
    for (const char* bad : {"/notes/%FF", "/notes/a%C3", "/notes/%ED%A0%80"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(client().patch(base + bad, {{"fields", Json::object()}}, token).status, 400);
        EXPECT_EQ(client().get(base + bad, token).status, 400);
    }
    // The collection still answers, with only the good document in it.
    const auto listed = client().rpc("/users/" + uid + ":runQuery",
                                     {{"structuredQuery", {{"from", {{{"collectionId", "notes"}}}}}}}, token);
    ASSERT_EQ(listed.status, 200) << listed.raw;
    ASSERT_EQ(listed.body.size(), 1u);
    EXPECT_EQ(listed.body[0]["document"]["name"], CloudClient::name("users/" + uid + "/notes/fine"));
    // Bad bytes in the parent path of a query are refused the same way.
    EXPECT_EQ(client()
                  .rpc("/users/" + uid + "/notes/%FF:runQuery",
                       {{"structuredQuery", {{"from", {{{"collectionId", "n"}}}}}}}, token)
                  .status,
              400);
}

}  // namespace
}  // namespace zelt::local_cloud::testing

// The executable killed with SIGKILL while clients write: the database opens
// cleanly and every acknowledged commit is there, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "cloud_client.hpp"
#include "cloud_process.hpp"

namespace zelt::local_cloud::testing {
namespace {

TEST(LocalCloudDurability, AcknowledgedCommitsSurviveSigkill) {
    TempDir dir;
    const std::string data = (dir.path / "data").string();
    std::string uid, token;
    std::set<std::string> acknowledged;  // commit groups answered 200
    {
        CloudProcess cloud(data);
        CloudClient setup(cloud.port());
        const auto r = setup.account("signUp", {{"email", "ada@example.com"}, {"password", "secret123"}});
        ASSERT_EQ(r.status, 200) << r.raw;
        uid = r.body["localId"];
        token = r.body["idToken"];

        std::mutex mutex;
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        // Four writers each commit three documents per request, all tagged with one group name, so
        // a commit applied only in part shows up as a group with fewer than three documents.
        for (int w = 0; w < 4; ++w)
            writers.emplace_back([&, w] {
                CloudClient client(cloud.port());
                for (int n = 0; !stop; ++n) {
                    const std::string group = "g" + std::to_string(w) + "-" + std::to_string(n);
                    Json writes = Json::array();
                    for (int part = 0; part < 3; ++part)
                        writes.push_back({{"update",
                                           {{"name", CloudClient::name("users/" + uid + "/log/" + group + "-" +
                                                                       std::to_string(part))},
                                            {"fields",
                                             {{"group", {{"stringValue", group}}},
                                              {"blob", {{"stringValue", std::string(512, 'x')}}}}}}}});
                    const auto reply = client.rpc(":commit", {{"writes", writes}}, token);
                    if (reply.status != 200) return;  // the server is gone
                    std::lock_guard lock(mutex);
                    // A group is recorded only after its 200 arrives; a commit the server applied
                    // but whose reply was lost is absent from this set, which is why the last
                    // check also demands wholeness of groups not in it.
                    acknowledged.insert(group);
                }
            });
        // Kill mid-stream, once a fair number of commits are in.
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex);
                // Waits up to 500 rounds of 10 ms, about 5 s, for 60 acknowledgements, then kills
                // regardless.
                if (acknowledged.size() >= 60) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The process is killed before the writers are told to stop, so requests are in flight
        // when it dies; each writer then ends on its first failed reply.
        cloud.kill(SIGKILL);
        stop = true;
        for (auto& t : writers) t.join();
    }
    // Even if 60 were not reached, at least 10 acknowledged commits are needed for the checks
    // below to mean anything.
    ASSERT_GE(acknowledged.size(), 10u);

    sqlite3* raw = nullptr;
    // The database file is examined directly while no service has it open.
    ASSERT_EQ(sqlite3_open_v2((data + "/cloud.sqlite3").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // integrity_check answers a single row reading ok when it finds no damage.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
    sqlite3_finalize(stmt);
    // Closed before the service opens the same file again.
    db.reset();

    CloudProcess again(data);
    CloudClient client(again.port());
    const auto all = client.rpc("/users/" + uid + ":runQuery",
                                {{"structuredQuery", {{"from", {{{"collectionId", "log"}}}}}}}, token);
    ASSERT_EQ(all.status, 200) << all.raw;
    std::map<std::string, int> parts;
    for (const auto& e : all.body)
        if (e.contains("document")) ++parts[e["document"]["fields"]["group"]["stringValue"].get<std::string>()];
    for (const auto& g : acknowledged) EXPECT_EQ(parts[g], 3) << "acknowledged commit " << g << " lost";
    // Any group that made it in, acknowledged or not, must be whole.
    for (const auto& [g, count] : parts) EXPECT_EQ(count, 3) << "commit " << g << " is partly present";
}

}  // namespace
}  // namespace zelt::local_cloud::testing

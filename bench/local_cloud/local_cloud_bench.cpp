// Commit and runQuery through the service under 16 concurrent loopback
// clients, beside the same SQLite statements run directly (one connection
// behind one lock, as the service holds it). Prints each pair's ratio.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "local_cloud/server.hpp"
#include "local_cloud/sqlite.hpp"

namespace {

using Json = nlohmann::json;
namespace lc = zelt::local_cloud;

constexpr int k_clients = 16;
constexpr int k_query_docs = 200;
const char* const k_project = "bench-zelt";

std::string temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelt-cloud-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

std::string doc_name(const std::string& path) {
    return std::string("projects/") + k_project + "/databases/(default)/documents/" + path;
}

Json sample_fields(int n) {
    return {{"minutes", {{"integerValue", std::to_string(n % 90)}}},
            {"kind", {{"stringValue", "study"}}},
            {"at", {{"timestampValue", "2024-01-01T00:00:00.000000000Z"}}},
            {"meta", {{"mapValue", {{"fields", {{"n", {{"integerValue", std::to_string(n)}}}}}}}}}};
}

struct Service {
    std::string dir = temp_dir();
    std::unique_ptr<lc::Server> server;
    std::string uid;
    std::string token;

    Service() {
        lc::Tuning tuning;
        tuning.worker_threads = k_clients + 4;
        auto started = lc::Server::start(lc::Options{dir, 0, "zelt://localhost", k_project, "k"}, tuning);
        if (!started) {
            std::fprintf(stderr, "cannot start: %s\n", started.error().c_str());
            std::exit(1);
        }
        server = std::move(*started);
        httplib::Client c("127.0.0.1", server->port());
        const auto r = c.Post("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k",
                              R"({"email":"bench@example.com","password":"secret123"})", "application/json");
        const Json body = Json::parse(r->body);
        uid = body["localId"];
        token = body["idToken"];
        Json writes = Json::array();
        for (int i = 0; i < k_query_docs; ++i)
            writes.push_back({{"update", {{"name", doc_name("users/" + uid + "/activities/a" + std::to_string(i))},
                                          {"fields", sample_fields(i)}}}});
        c.Post(commit_path(), headers(), Json{{"writes", writes}}.dump(), "text/plain");
    }
    ~Service() {
        server.reset();
        std::filesystem::remove_all(dir);
    }
    httplib::Headers headers() const { return {{"Authorization", "Bearer " + token}}; }
    std::string commit_path() const {
        return std::string("/v1/projects/") + k_project + "/databases/(default)/documents:commit?key=k";
    }
    static Service& get() {
        static Service s;
        return s;
    }
};

// The service's schema and statements on a database of its own.
struct Direct {
    std::string dir = temp_dir();
    lc::sql::Database db = lc::sql::Database::open(dir + "/direct.sqlite3").value();
    std::mutex mutex;

    Direct() {
        db.exec("PRAGMA journal_mode = WAL");
        db.exec("PRAGMA synchronous = FULL");
        db.exec("CREATE TABLE documents (path TEXT PRIMARY KEY, collection TEXT NOT NULL, fields TEXT NOT NULL, "
                "create_us INTEGER NOT NULL, update_us INTEGER NOT NULL);"
                "CREATE INDEX documents_collection ON documents(collection);");
        for (int i = 0; i < k_query_docs; ++i) put("users/U/activities/a" + std::to_string(i), "users/U/activities", i);
    }
    ~Direct() { std::filesystem::remove_all(dir); }
    void put(const std::string& path, const std::string& collection, int n) {
        std::lock_guard lock(mutex);
        lc::sql::Transaction tx(db);
        auto get = db.prepare("SELECT path, fields, create_us, update_us FROM documents WHERE path = ?1");
        get.bind(1, path);
        benchmark::DoNotOptimize(get.step());
        auto s = db.prepare(
            "INSERT INTO documents (path, collection, fields, create_us, update_us) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(path) DO UPDATE SET fields = excluded.fields, update_us = excluded.update_us");
        s.bind(1, path).bind(2, collection).bind(3, sample_fields(n).dump()).bind(4, std::int64_t{n});
        s.bind(5, std::int64_t{n}).run();
        tx.commit();
    }
    std::size_t list(const std::string& collection) {
        std::lock_guard lock(mutex);
        auto s = db.prepare("SELECT path, fields, create_us, update_us FROM documents WHERE collection = ?1");
        s.bind(1, collection);
        std::size_t bytes = 0;
        while (s.step()) bytes += s.text(1).size();
        return bytes;
    }
    static Direct& get() {
        static Direct d;
        return d;
    }
};

// Per-thread latency percentiles, averaged over the threads.
void report_latency(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
    state.counters["p50_us"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
    state.SetItemsProcessed(state.iterations());
}

template <class F>
void timed(benchmark::State& state, F&& body) {
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    report_latency(state, micros);
}

std::atomic<int> g_sequence{0};

void BM_CommitService(benchmark::State& state) {
    Service& svc = Service::get();
    httplib::Client client("127.0.0.1", svc.server->port());
    timed(state, [&] {
        const int n = g_sequence++;
        const Json body = {{"writes", {{{"update", {{"name", doc_name("users/" + svc.uid + "/log/c" + std::to_string(n))},
                                                   {"fields", sample_fields(n)}}}}}}};
        const auto r = client.Post(svc.commit_path(), svc.headers(), body.dump(), "text/plain");
        if (!r || r->status != 200) state.SkipWithError("commit failed");
    });
}

void BM_CommitSqlite(benchmark::State& state) {
    Direct& direct = Direct::get();
    timed(state, [&] {
        const int n = g_sequence++;
        direct.put("users/U/log/c" + std::to_string(n), "users/U/log", n);
    });
}

void BM_RunQueryService(benchmark::State& state) {
    Service& svc = Service::get();
    httplib::Client client("127.0.0.1", svc.server->port());
    const std::string path = std::string("/v1/projects/") + k_project + "/databases/(default)/documents/users/" + svc.uid +
                             ":runQuery?key=k";
    const std::string body = R"({"structuredQuery":{"from":[{"collectionId":"activities"}],)"
                             R"("orderBy":[{"field":{"fieldPath":"minutes"},"direction":"DESCENDING"},)"
                             R"({"field":{"fieldPath":"__name__"},"direction":"DESCENDING"}],"limit":20}})";
    timed(state, [&] {
        const auto r = client.Post(path, svc.headers(), body, "text/plain");
        if (!r || r->status != 200) state.SkipWithError("runQuery failed");
    });
}

void BM_RunQuerySqlite(benchmark::State& state) {
    Direct& direct = Direct::get();
    timed(state, [&] { benchmark::DoNotOptimize(direct.list("users/U/activities")); });
}

BENCHMARK(BM_CommitService)->Threads(k_clients)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CommitSqlite)->Threads(k_clients)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RunQueryService)->Threads(k_clients)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RunQuerySqlite)->Threads(k_clients)->UseRealTime()->MinTime(2.0);

// Keeps each run's throughput to print the service/direct ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) m_rate[run.run_name.function_name] = it->second.value;
        }
    }
    void print_ratios() const {
        for (const auto* op : {"Commit", "RunQuery"}) {
            const auto svc = m_rate.find(std::string("BM_") + op + "Service");
            const auto sql = m_rate.find(std::string("BM_") + op + "Sqlite");
            if (svc == m_rate.end() || sql == m_rate.end() || svc->second <= 0) continue;
            std::printf("%s throughput: service %.0f/s, direct SQLite %.0f/s, direct/service = %.2f\n", op,
                        svc->second, sql->second, sql->second / svc->second);
        }
    }

private:
    std::map<std::string, double> m_rate;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}

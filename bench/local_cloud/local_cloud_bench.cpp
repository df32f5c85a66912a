// The account service's runQuery and commit over loopback beside the same
// work done directly in this process: the same store, schema and statements,
// the request body read, the ordered and limited query run and the same answer
// text built, with no HTTP and no token check. Throughput of 1, 4 and 16
// concurrent clients, keep-alive with TCP_NODELAY (as the browser's client
// holds its connections) and, at 16, a new connection per request; collections
// of 20 and 2,000 documents. The transport alone (the service's HTTP server
// answering a fixed text) is measured too, so the table shows what HTTP costs
// and what the service adds, and beside cpp-httplib's server answering the
// same text, for what the transport itself gains. Each round runs both sides
// for the same time, in alternating order; every row is ours/yardstick
// throughput.
// ZELT_BENCH_FILTER=text runs only the figures whose name holds the text.
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/table.hpp"
#include "local_cloud/http_transport.hpp"
#include "local_cloud/server.hpp"
#include "local_cloud/store.hpp"
#include "local_cloud/values.hpp"
#include "local_cloud/wire.hpp"

namespace {

using Json = nlohmann::json;
namespace lc = zelt::local_cloud;
namespace zb = zelt::bench;

const char* const k_project = "bench-zelt";
constexpr int k_rounds = 6;
constexpr double k_round_seconds = 0.4;

const std::string k_query = R"({"structuredQuery":{"from":[{"collectionId":"activities"}],)"
                            R"("orderBy":[{"field":{"fieldPath":"createdAt"},"direction":"DESCENDING"},)"
                            R"({"field":{"fieldPath":"__name__"},"direction":"DESCENDING"}],"limit":20}})";

std::string temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelt-cloud-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

std::string doc_name(const std::string& path) {
    return std::string("projects/") + k_project + "/databases/(default)/documents/" + path;
}

// An activity as the interface writes it; createdAt repeats, so ties occur.
Json activity(int n) {
    char at[40];
    std::snprintf(at, sizeof at, "2024-01-%02dT%02d:00:00.000Z", 1 + n % 28, n % 24);
    return {{"type", {{"stringValue", "scan_link"}}},
            {"points", {{"integerValue", std::to_string(10 + n % 5)}}},
            {"description", {{"stringValue", "Scanned a link for threats"}}},
            {"createdAt", {{"timestampValue", at}}}};
}

struct Service {
    std::string dir = temp_dir();
    std::unique_ptr<lc::Server> server;
    std::string uid, token;

    Service() {
        lc::Tuning tuning;
        tuning.worker_threads = 24;
        tuning.connections_per_client = 64;  // every bench client is the same local user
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
    }
    ~Service() {
        server.reset();
        std::filesystem::remove_all(dir);
    }
    void fill(const std::string& collection, int count) {
        httplib::Client c("127.0.0.1", server->port());
        for (int start = 0; start < count; start += 500) {
            Json writes = Json::array();
            for (int i = start; i < std::min(count, start + 500); ++i)
                writes.push_back({{"update", {{"name", doc_name("users/" + uid + "/" + collection + "/a" + std::to_string(i))},
                                              {"fields", activity(i)}}}});
            c.Post(commit_path(), headers(), Json{{"writes", writes}}.dump(), "text/plain");
        }
    }
    httplib::Headers headers() const { return {{"Authorization", "Bearer " + token}}; }
    std::string commit_path() const {
        return std::string("/v1/projects/") + k_project + "/databases/(default)/documents:commit?key=k";
    }
    std::string query_path() const {
        return std::string("/v1/projects/") + k_project + "/databases/(default)/documents/users/" + uid + ":runQuery?key=k";
    }
};

struct Direct {
    std::string dir = temp_dir();
    std::unique_ptr<lc::Store> store = std::move(lc::Store::open(dir + "/direct.sqlite3").value());
    ~Direct() {
        store.reset();
        std::filesystem::remove_all(dir);
    }
    void fill(const std::string& collection, int count) {
        store->commit([&](lc::DocumentWriter& db, std::int64_t at) {
            for (int i = 0; i < count; ++i)
                db.put(lc::StoredDocument{"users/U/" + collection + "/a" + std::to_string(i),
                                          lc::normalize_fields(activity(i)), at, at});
        });
    }
    // The service's answer text, built the way the service builds it.
    std::size_t query(const std::string& collection, const lc::Query& q) {
        std::vector<lc::DocumentOrder> order;
        for (const auto& o : q.order) order.push_back({o.field, o.field == lc::FieldPath{"__name__"}, o.descending});
        const std::string read_time = lc::format_timestamp(0);
        std::string out = "[";
        for (const auto& d : store->query(collection, order, q.limit)) {
            if (out.size() > 1) out += ',';
            out += R"({"document":{"createTime":")" + lc::format_timestamp(d.create_us) + R"(","fields":)";
            out += d.fields_json;
            out += R"(,"name":)" + Json(lc::document_name(k_project, d.path)).dump();
            out += R"(,"updateTime":")" + lc::format_timestamp(d.update_us) + R"("},"readTime":")" + read_time + "\"}";
        }
        out += ']';
        return out.size();
    }
    void commit(const std::string& path, int n) {
        const lc::Json fields = lc::normalize_fields(activity(n));
        store->commit([&](lc::DocumentWriter& db, std::int64_t at) {
            auto existing = db.get(path);
            db.put(lc::StoredDocument{path, fields, existing ? existing->create_us : at, at});
        });
    }
};

// The transport alone: the service's own HTTP server and limits answering a
// fixed text of the service's answer size, for the figure of what HTTP costs.
struct CannedServer {
    std::unique_ptr<lc::HttpTransport> http;
    int port = 0;
    explicit CannedServer(std::string answer) {
        lc::TransportLimits limits;
        limits.threads = 24;
        limits.connections_per_client = 64;
        lc::TransportHandlers handlers;
        handlers.serve = [answer = std::move(answer)](lc::HttpRequest&&) { return lc::HttpReply{200, "application/json; charset=utf-8", answer, {}}; };
        handlers.refuse = [](int status, const std::string& message) { return lc::rpc_error(status, message); };
        http = std::move(lc::HttpTransport::listen(0, limits, std::move(handlers)).value());
        port = http->port();
        http->serve();
    }
};

// The same fixed answer from cpp-httplib (the client library's own server,
// the service's earlier transport), for what the transport itself gains.
struct HttplibCannedServer {
    httplib::Server http;
    std::thread loop;
    int port = 0;
    explicit HttplibCannedServer(std::string answer) {
        http.new_task_queue = [] { return new httplib::ThreadPool(24); };
        http.set_tcp_nodelay(true);
        http.set_keep_alive_max_count(100);
        http.Post(".*", [answer = std::move(answer)](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer, "application/json; charset=utf-8");
        });
        port = http.bind_to_any_port("127.0.0.1");
        loop = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HttplibCannedServer() {
        http.stop();
        loop.join();
    }
};

// Requests per second of `clients` threads, each with its own state, for `seconds`.
double throughput(int clients, double seconds, const std::function<std::function<bool()>(int)>& make_client) {
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t)
        threads.emplace_back([&, t] {
            auto one = make_client(t);
            long mine = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                if (!one()) failed = true;
                ++mine;
            }
            done += mine;
        });
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& th : threads) th.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed) std::fprintf(stderr, "some requests failed\n");
    return static_cast<double>(done.load()) / elapsed;
}

void compare(const std::string& figure, int clients, const std::function<std::function<bool()>(int)>& service,
             const std::function<std::function<bool()>(int)>& direct, const std::string& yardstick = "direct SQLite",
             double goal = 0.5) {
    if (const char* only = std::getenv("ZELT_BENCH_FILTER"); only && figure.find(only) == std::string::npos) return;
    std::vector<double> ratios, svc_rates, direct_rates;
    for (int i = 0; i < k_rounds; ++i) {
        double s = 0, d = 0;
        if (i % 2 == 0) {
            s = throughput(clients, k_round_seconds, service);
            d = throughput(clients, k_round_seconds, direct);
        } else {
            d = throughput(clients, k_round_seconds, direct);
            s = throughput(clients, k_round_seconds, service);
        }
        ratios.push_back(s / d);
        svc_rates.push_back(s);
        direct_rates.push_back(d);
    }
    zb::report({figure, zb::fixed(zb::spread_of(svc_rates).median, 0) + " req/s",
                yardstick + " " + zb::fixed(zb::spread_of(direct_rates).median, 0) + " req/s", zb::spread_of(ratios),
                zb::Better::higher, goal});
}

}  // namespace

int main() {
    Service svc;
    Direct direct;
    for (const int size : {20, 2000}) {
        const std::string collection = "activities" + std::to_string(size);
        svc.fill(collection, size);
        direct.fill(collection, size);
    }
    std::atomic<int> sequence{0};

    for (const int size : {20, 2000}) {
        const std::string query_body = [&] {
            std::string b = k_query;
            b.replace(b.find("\"activities\""), 12, "\"activities" + std::to_string(size) + "\"");
            return b;
        }();
        const std::string direct_collection = "users/U/activities" + std::to_string(size);
        const auto direct_query = [&](int) {
            return std::function<bool()>([&] {
                return direct.query(direct_collection, lc::read_run_query(lc::read_json_object(query_body))) > 0;
            });
        };
        const auto service_query = [&](bool keep_alive) {
            return [&, keep_alive](int) {
                auto client = std::make_shared<httplib::Client>("127.0.0.1", svc.server->port());
                client->set_keep_alive(keep_alive);
                client->set_tcp_nodelay(true);
                return std::function<bool()>([&, client] {
                    const auto r = client->Post(svc.query_path(), svc.headers(), query_body, "text/plain");
                    return r && r->status == 200;
                });
            };
        };
        for (const int clients : {1, 4, 16})
            compare("runQuery, " + std::to_string(size) + " docs, " + std::to_string(clients) + " keep-alive clients",
                    clients, service_query(true), direct_query);
        if (size == 20) {
            httplib::Client probe("127.0.0.1", svc.server->port());
            const std::string answer = probe.Post(svc.query_path(), svc.headers(), query_body, "text/plain")->body;
            CannedServer canned(answer);
            HttplibCannedServer httplib_canned(answer);
            const auto fixed_client = [&](const int& port) {
                return [&](int) {
                    auto client = std::make_shared<httplib::Client>("127.0.0.1", port);
                    client->set_keep_alive(true);
                    client->set_tcp_nodelay(true);
                    return std::function<bool()>([&, client] {
                        const auto r = client->Post(svc.query_path(), svc.headers(), query_body, "text/plain");
                        return r && r->status == 200;
                    });
                };
            };
            const auto canned_client = fixed_client(canned.port);
            for (const int clients : {1, 16})
                compare("fixed answer, " + std::to_string(clients) + " keep-alive clients, our HTTP server vs cpp-httplib",
                        clients, canned_client, fixed_client(httplib_canned.port), "cpp-httplib 0.11 server", 1.0);
            for (const int clients : {1, 16})
                compare("runQuery, 20 docs, " + std::to_string(clients) + " keep-alive clients, vs HTTP alone", clients,
                        service_query(true), canned_client, "fixed answer over the same HTTP server", 0.5);
        }
        compare("runQuery, " + std::to_string(size) + " docs, 16 clients, new connection each", 16,
                service_query(false), direct_query);
    }

    for (const int clients : {1, 16}) {
        compare("commit, " + std::to_string(clients) + " keep-alive clients", clients,
                [&](int) {
                    auto client = std::make_shared<httplib::Client>("127.0.0.1", svc.server->port());
                    client->set_keep_alive(true);
                    client->set_tcp_nodelay(true);
                    return std::function<bool()>([&, client] {
                        const int n = sequence++;
                        const Json body = {{"writes", {{{"update", {{"name", doc_name("users/" + svc.uid + "/log/c" + std::to_string(n))},
                                                                   {"fields", activity(n)}}}}}}};
                        const auto r = client->Post(svc.commit_path(), svc.headers(), body.dump(), "text/plain");
                        return r && r->status == 200;
                    });
                },
                [&](int) {
                    return std::function<bool()>([&] {
                        const int n = sequence++;
                        direct.commit("users/U/log/c" + std::to_string(n), n);
                        return true;
                    });
                });
    }
    return 0;
}

// The account service's runQuery and commit over loopback beside the same
// work done directly in this process: the same store, schema and statements,
// the request body read and the same answer written with RapidJSON (its
// Document and Writer, the fastest well-kept JSON code at hand; the stored
// fields text spliced in as a raw value, as the service does), with no HTTP and
// no token check; the bare statements alone are shown as context. Throughput of
// 1, 4 and 16 concurrent clients, keep-alive with TCP_NODELAY (as the browser's
// client holds its connections) and, at 16, a new connection per request;
// collections of 20 and 2,000 documents. The clients are as cheap as a client
// can be, so the service's side carries the service's work. The same query
// behind a bare loopback server (the least any HTTP server can do around it)
// shows what our HTTP and checks cost beyond the round trip itself. Each round
// runs both sides for the same time, in alternating order, after an untimed
// warm-up of each; every row is ours/yardstick throughput. Each figure is
// measured in a fresh process: what one left behind (connections, caches,
// threads and where the scheduler put them) moved the next by up to a third.
// ZELT_BENCH_FILTER=text runs only the figures whose name holds the text, all
// in one process.
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <nlohmann/json.hpp>

#include "common/spawn.hpp"
#include "common/table.hpp"
#include "local_cloud/http/http_transport.hpp"
#include "local_cloud/loopback_client.hpp"
#include "local_cloud/protocol/values.hpp"
#include "local_cloud/protocol/wire.hpp"
#include "local_cloud/server.hpp"
#include "local_cloud/storage/store.hpp"

namespace {

using Json = nlohmann::json;
namespace lc = zelt::local_cloud;
namespace zb = zelt::bench;

const char* const k_project = "bench-zelt";
constexpr int k_rounds = 6;
constexpr double k_round_seconds = 0.4;
constexpr int k_server_threads = 24;  // every server here, so that 16 keep-alive clients leave some free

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
        tuning.worker_threads = k_server_threads;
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
                writes.push_back({{"update",
                                   {{"name", doc_name("users/" + uid + "/" + collection + "/a" + std::to_string(i))},
                                    {"fields", activity(i)}}}});
            c.Post(commit_path(), headers(), Json{{"writes", writes}}.dump(), "text/plain");
        }
    }
    httplib::Headers headers() const { return {{"Authorization", bearer()}}; }
    std::string bearer() const { return "Bearer " + token; }
    std::string commit_path() const {
        return std::string("/v1/projects/") + k_project + "/databases/(default)/documents:commit?key=k";
    }
    std::string query_path() const {
        return std::string("/v1/projects/") + k_project + "/databases/(default)/documents/users/" + uid +
               ":runQuery?key=k";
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
    // The request read and the answer written by RapidJSON; each stored
    // document's fields text, already JSON, goes into its envelope as a raw
    // value (parsing it anew is work the service does not do).
    std::string query_text(const std::string& collection, const std::string& body) {
        rapidjson::Document request;
        request.Parse(body.data(), body.size());
        if (request.HasParseError() || !request.IsObject()) return {};
        const rapidjson::Value& structured = request["structuredQuery"];
        std::vector<lc::DocumentOrder> order;
        for (const rapidjson::Value& o : structured["orderBy"].GetArray()) {
            const std::string field = o["field"]["fieldPath"].GetString();
            const auto direction = o.FindMember("direction");
            const bool descending = direction != o.MemberEnd() && direction->value.IsString() &&
                                    std::string_view(direction->value.GetString()) == "DESCENDING";
            order.push_back({lc::FieldPath{field}, field == "__name__", descending});
        }
        std::optional<std::int64_t> limit;
        if (const auto l = structured.FindMember("limit"); l != structured.MemberEnd()) limit = l->value.GetInt64();
        const std::string read_time = timestamp(0);
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> w(out);
        const auto string = [&](const std::string& text) { w.String(text.data(), static_cast<unsigned>(text.size())); };
        w.StartArray();
        for (const auto& d : store->query(collection, order, limit)) {
            w.StartObject();
            w.Key("document");
            w.StartObject();
            w.Key("createTime");
            string(timestamp(d.create_us));
            w.Key("fields");
            w.RawValue(d.fields_json.data(), d.fields_json.size(), rapidjson::kObjectType);
            w.Key("name");
            string(std::string("projects/") + k_project + "/databases/(default)/documents/" + d.path);
            w.Key("updateTime");
            string(timestamp(d.update_us));
            w.EndObject();
            w.Key("readTime");
            string(read_time);
            w.EndObject();
        }
        w.EndArray();
        return {out.GetString(), out.GetSize()};
    }
    // The bare statements: the same query's rows, no JSON either way.
    std::size_t statements_only(const std::string& collection, const std::vector<lc::DocumentOrder>& order) {
        return store->query(collection, order, 20).size();
    }
    // The body a client sends, its fields stored as given, and the answer. The
    // store takes its fields as an nlohmann value, so the body is read into one
    // as the service reads it; the answer is RapidJSON's.
    std::string commit(const std::string& body) {
        const Json request = Json::parse(body);
        const Json& update = request.at("writes").at(0).at("update");
        const std::string name = update.at("name").get<std::string>();
        const std::string path = name.substr(name.find("/documents/") + 11);
        std::int64_t committed = 0;
        store->commit([&](lc::DocumentWriter& db, std::int64_t at) {
            auto existing = db.get(path);
            db.put(lc::StoredDocument{path, update.at("fields"), existing ? existing->create_us : at, at});
            committed = at;
        });
        const std::string commit_time = timestamp(committed);
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> w(out);
        w.StartObject();
        w.Key("writeResults");
        w.StartArray();
        w.StartObject();
        w.Key("updateTime");
        w.String(commit_time.data(), static_cast<unsigned>(commit_time.size()));
        w.EndObject();
        w.EndArray();
        w.Key("commitTime");
        w.String(commit_time.data(), static_cast<unsigned>(commit_time.size()));
        w.EndObject();
        return {out.GetString(), out.GetSize()};
    }

private:
    // RFC 3339 with microseconds, as the service answers.
    static std::string timestamp(std::int64_t micros) {
        const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
        std::tm utc{};
        ::gmtime_r(&seconds, &utc);
        char text[40];
        const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
        std::snprintf(text + n, sizeof text - n, ".%06lldZ", static_cast<long long>(micros % 1000000));
        return text;
    }
};

// The least a loopback HTTP server can do around the same work: blocking
// sockets, a fixed set of threads each accepting and serving one connection at
// a time (as ours does), the request framed by its length and never parsed
// further, the answer's head written by hand and sent with its body in one
// call. Nothing is checked, so it is the round trip's floor, not a server to use.
class BareServer {
public:
    BareServer(int threads, std::function<std::string()> work)
        : m_work(std::move(work)), m_serving(static_cast<std::size_t>(threads)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        (void)::setsockopt(m_listener, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(m_listener, SOMAXCONN) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
            std::perror("bare server");
            std::exit(1);
        }
        port = ntohs(at.sin_port);
        for (auto& slot : m_serving) {
            slot = -1;
            m_threads.emplace_back([this, &slot] { accept_loop(slot); });
        }
    }
    ~BareServer() {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        for (auto& slot : m_serving)
            if (const int fd = slot.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
        for (auto& t : m_threads) t.join();
        ::close(m_listener);
    }
    int port = 0;

private:
    void accept_loop(std::atomic<int>& serving) {
        while (!m_stopping) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (!m_stopping) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            serving = fd;
            serve(fd);
            serving = -1;
            ::close(fd);
        }
    }
    void serve(int fd) {
        std::string in;
        char chunk[65536];
        while (true) {
            std::optional<zb::MessageHead> head;
            while (!(head = zb::read_head(in)) || in.size() < head->message_bytes()) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) return;
                in.append(chunk, static_cast<std::size_t>(n));
            }
            in.erase(0, head->message_bytes());
            const std::string body = m_work();
            const std::string answer_head =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                std::to_string(body.size()) + (head->closing ? "\r\nConnection: close" : "") + "\r\n\r\n";
            iovec parts[2] = {{const_cast<char*>(answer_head.data()), answer_head.size()},
                              {const_cast<char*>(body.data()), body.size()}};
            msghdr msg{};
            msg.msg_iov = parts;
            msg.msg_iovlen = 2;
            if (::sendmsg(fd, &msg, MSG_NOSIGNAL) != static_cast<ssize_t>(answer_head.size() + body.size()) ||
                head->closing)
                return;
        }
    }

    std::function<std::string()> m_work;
    int m_listener = -1;
    std::atomic<bool> m_stopping{false};
    std::vector<std::atomic<int>> m_serving;  // each thread's connection, shut at the end should a client still hold it
    std::vector<std::thread> m_threads;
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

// Which figure this process measures, when it measures only one.
std::optional<int> g_only_row;
int g_rows_seen = 0;
bool g_measured = false;

void compare(const std::string& figure, int clients, const std::function<std::function<bool()>(int)>& service,
             const std::function<std::function<bool()>(int)>& direct, const std::string& yardstick = "direct SQLite",
             double goal = 0.5, bool judged = true) {
    const int row = g_rows_seen++;
    if (g_only_row && *g_only_row != row) return;
    if (const char* only = std::getenv("ZELT_BENCH_FILTER"); only && figure.find(only) == std::string::npos) return;
    g_measured = true;
    std::vector<double> ratios, svc_rates, direct_rates;
    // Untimed: connections, threads and caches each side opens on its first round.
    throughput(clients, k_round_seconds / 4, service);
    throughput(clients, k_round_seconds / 4, direct);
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
    if (!judged) {
        const zb::Spread r = zb::spread_of(ratios);
        zb::context(figure + ": " + zb::fixed(zb::spread_of(svc_rates).median, 0) + " req/s, " + yardstick + " " +
                    zb::fixed(zb::spread_of(direct_rates).median, 0) + " req/s, ratio " + zb::fixed(r.median) + " (" +
                    zb::fixed(r.low) + "-" + zb::fixed(r.high) + ")");
        return;
    }
    zb::report({figure, zb::fixed(zb::spread_of(svc_rates).median, 0) + " req/s",
                yardstick + " " + zb::fixed(zb::spread_of(direct_rates).median, 0) + " req/s", zb::spread_of(ratios),
                zb::Better::higher, goal});
}

constexpr const char* k_row_variable = "ZELT_BENCH_LOCAL_CLOUD_ROW";
constexpr int k_no_such_row = 3;

// Every figure in a fresh process of this program, one after the other, so
// that none inherits what the ones before it left behind.
int run_each_row_alone() {
    for (int row = 0;; ++row) {
        ::setenv(k_row_variable, std::to_string(row).c_str(), 1);
        const int status = zb::exit_status_of({"/proc/self/exe"}, zb::Output::shown);
        if (status == k_no_such_row) return 0;
        if (status != 0) return 1;
    }
}

int measure() {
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
            return std::function<bool()>([&] { return direct.query_text(direct_collection, query_body).size() > 2; });
        };
        const auto statements = [&](int) {
            const std::vector<lc::DocumentOrder> order = {{{"createdAt"}, false, true}, {{"__name__"}, true, true}};
            return std::function<bool()>([&, order] { return direct.statements_only(direct_collection, order) > 0; });
        };
        const auto query_client = [&](int port, bool keep_alive) {
            return [&, port, keep_alive](int) {
                auto client = std::make_shared<zb::LoopbackClient>(port, keep_alive);
                auto request =
                    std::make_shared<std::string>(client->request(svc.query_path(), svc.bearer(), query_body));
                return std::function<bool()>([client, request] { return client->post(*request) == 200; });
            };
        };
        const auto service_query = [&](bool keep_alive) { return query_client(svc.server->port(), keep_alive); };
        for (const int clients : {1, 4, 16})
            compare("runQuery, " + std::to_string(size) + " docs, " + std::to_string(clients) + " keep-alive clients",
                    clients, service_query(true), direct_query);
        {
            BareServer bare(k_server_threads, [&] { return direct.query_text(direct_collection, query_body); });
            for (const int clients : {1, 4, 16})
                compare("runQuery, " + std::to_string(size) + " docs, " + std::to_string(clients) +
                            " keep-alive clients, vs the same query behind a bare loopback server",
                        clients, service_query(true), query_client(bare.port, true), "bare server", 0.8);
            compare("runQuery, " + std::to_string(size) +
                        " docs, 16 clients, new connection each, vs the same query behind a bare loopback server",
                    16, service_query(false), query_client(bare.port, false), "bare server", 0.8);
        }
        compare("runQuery, " + std::to_string(size) + " docs, 16 clients, new connection each", 16,
                service_query(false), direct_query);
        compare("runQuery, " + std::to_string(size) + " docs, 1 keep-alive client, vs the bare statements", 1,
                service_query(true), statements, "bare statements, no JSON", 0, false);
    }

    for (const int clients : {1, 16}) {
        compare(
            "commit, " + std::to_string(clients) + " keep-alive clients", clients,
            [&](int) {
                auto client = std::make_shared<zb::LoopbackClient>(svc.server->port(), true);
                return std::function<bool()>([&, client] {
                    const int n = sequence++;
                    const Json body = {{"writes",
                                        {{{"update",
                                           {{"name", doc_name("users/" + svc.uid + "/log/c" + std::to_string(n))},
                                            {"fields", activity(n)}}}}}}};
                    return client->post(client->request(svc.commit_path(), svc.bearer(), body.dump())) == 200;
                });
            },
            [&](int) {
                return std::function<bool()>([&] {
                    const int n = sequence++;
                    const Json body = {
                        {"writes",
                         {{{"update",
                            {{"name", doc_name("users/U/log/c" + std::to_string(n))}, {"fields", activity(n)}}}}}}};
                    return direct.commit(body.dump()).size() > 2;
                });
            });
    }
    return g_only_row && !g_measured ? k_no_such_row : 0;
}

}  // namespace

int main() {
    if (const char* row = std::getenv(k_row_variable)) {
        g_only_row = std::atoi(row);
        return measure();
    }
    // A filter picks figures for a quick look: those run in this one process.
    if (std::getenv("ZELT_BENCH_FILTER")) return measure();
    return run_each_row_alone();
}

/*
 * Tests the scanning client against a scripted fake service. It covers turning the service's JSON
 * into scan records, file hashing, and which upload addresses may receive the API key. URL scans
 * are tested through submission and polling, and file scans through hash lookup, upload, the 200
 * MiB limit and the large-file upload address. Further tests cover the error text for each failing
 * step, a cap on answer size and the registered commands. `ScanTest` points a config at the fake
 * and records each requested sleep instead of waiting, so polling runs at once and its intervals
 * can be checked.
 */
#include <filesystem>
#include <fstream>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fakes/fake_scanner.hpp"
#include "fakes/run_awaitable.hpp"
#include "support/invoke.hpp"
#include "support/peak_memory.hpp"
#include "virustotal/commands.hpp"
#include "virustotal/file_hash.hpp"
#include "virustotal/scanner.hpp"

namespace zelt::virustotal {
namespace {

using fakes::Reply;
using nlohmann::json;
using std::chrono::milliseconds;

// A recognisable 64-character key; tests search every error text for it to show the key never
// appears in messages.
const std::string api_key(64, 'c');
// The expected digests, checked by the `FileHash` test and used to build lookup paths for the
// fake.
const std::string sha_of_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string sha_of_nothing = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Shared between the fixture and each sleep coroutine, which may run on another thread, hence the
// mutex around every access.
struct WaitLog {
    std::mutex mutex;
    std::vector<milliseconds> waits;
    std::vector<milliseconds> all() {
        std::lock_guard lock(mutex);
        return waits;
    }
};

// Takes the place of a real sleep: it logs the requested delay and returns at once, so polls
// follow one another without waiting.
asio::awaitable<void> record_wait(std::shared_ptr<WaitLog> log, milliseconds wait) {
    std::lock_guard lock(log->mutex);
    log->waits.push_back(wait);
    co_return;
}

// A temporary file; sparse when made by size, so 300 MiB cost nothing.
class TempFile {
public:
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete when the constructor returns.
    TempFile(const std::string& name, const std::string& content) : m_path(dir() / name) {
        std::ofstream(m_path, std::ios::binary) << content;
    }
    // `ftruncate` extends the new empty file with a hole, setting its size without writing data.
    TempFile(const std::string& name, std::uint64_t size) : m_path(dir() / name) {
        int fd = ::open(m_path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    }
    // Each test's file is removed when it goes out of scope; the shared directory stays.
    ~TempFile() { std::filesystem::remove(m_path); }
    std::string path() const { return m_path.string(); }

private:
    static std::filesystem::path dir() {
        // One directory per process, named by its pid and created once on first use, so parallel
        // test processes never share file names.
        static const auto d = [] {
            auto p = std::filesystem::temp_directory_path() / ("zelt-vt-" + std::to_string(::getpid()));
            std::filesystem::create_directories(p);
            return p;
        }();
        return d;
    }
    std::filesystem::path m_path;
};

class ScanTest : public ::testing::Test {
protected:
    fakes::FakeScanner fake;
    std::shared_ptr<WaitLog> waits = std::make_shared<WaitLog>();

    ScannerConfig config() {
        ScannerConfig c;
        c.base_url = fake.base_url();
        c.api_key = api_key;
        // The captured `shared_ptr` keeps the log alive for as long as any copy of the config,
        // including copies held inside a running scan.
        c.sleep = [log = waits](milliseconds d) { return record_wait(log, d); };
        return c;
    }
    Result<ScanResult> url_scan(const std::string& url) { return fakes::run_awaitable(scan_url(config(), url)); }
    Result<ScanResult> file_scan(const std::string& path) { return fakes::run_awaitable(scan_file(config(), path)); }

    // Applied to every error text a failing scan returns.
    void expect_key_never_leaked(const std::string& text) { EXPECT_EQ(text.find(api_key), std::string::npos) << text; }
};

// ---- reading the service's answers ----

TEST(ScanRecord, DetectionsSortByteWiseAndTakeDefaults) {
    // One malicious entry, one with a null result, one without a category, and one that is not an
    // object at all.
    auto results = json::parse(R"({
        "zeta": {"category": "malicious", "result": "Trojan.X"},
        "Beta": {"category": "undetected", "result": null},
        "alpha": {"result": "phishing"},
        "gamma": "not an object"
    })");
    auto got = read_detections(results);
    ASSERT_EQ(got.size(), 4u);
    // Sorting is byte-wise, so uppercase `Beta` comes before `alpha`. A null or missing result
    // reads as clean, and a missing category as undetected. A non-object entry gets both defaults
    // but is still listed.
    std::vector<std::tuple<std::string, std::string, std::string>> expected = {{"Beta", "clean", "undetected"},
                                                                               {"alpha", "phishing", "undetected"},
                                                                               {"gamma", "clean", "undetected"},
                                                                               {"zeta", "Trojan.X", "malicious"}};
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(std::tie(got[i].engine, got[i].result, got[i].category),
                  std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i])));
    // An array or a null value yields no detections instead of an error.
    EXPECT_TRUE(read_detections(json::array({1, 2})).empty());
    EXPECT_TRUE(read_detections(json()).empty());
}

// Any positive malicious count gives malicious, even with suspicious ones present. Suspicious
// alone gives suspicious, and zero or negative counts give clean.
TEST(ScanRecord, VerdictFollowsMaliciousThenSuspicious) {
    struct Case {
        std::int64_t malicious, suspicious, harmless;
        const char* verdict;
    };
    for (auto c : {Case{0, 2, 0, "suspicious"}, Case{1, 5, 0, "malicious"}, Case{0, 0, 0, "clean"},
                   Case{0, 0, 70, "clean"}, Case{-1, -3, 0, "clean"}})
        EXPECT_EQ(verdict(ScanStats{c.malicious, c.suspicious, c.harmless, 0}), c.verdict) << c.malicious;
}

TEST(ScanRecord, NumbersOfTheWrongKindReadAsZero) {
    // Only integers that fit `int64` are read. A float, a numeric string and a value above
    // `INT64_MAX` all become 0, while a negative integer is kept and `INT64_MAX` itself is read
    // unchanged.
    auto stats = read_stats(
        json::parse(R"({"malicious": 2.5, "suspicious": "3", "harmless": 18446744073709551615, "undetected": -4})"));
    EXPECT_EQ(stats.malicious, 0);
    EXPECT_EQ(stats.suspicious, 0);
    EXPECT_EQ(stats.harmless, 0);
    EXPECT_EQ(stats.undetected, -4);
    EXPECT_EQ(read_stats(json::parse(R"({"malicious": 9223372036854775807})")).malicious, INT64_MAX);
}

TEST(ScanRecord, UrlRecordSerialisesInFieldOrderWithNulls) {
    auto record = analysis_to_result(json::parse(fakes::completed_analysis(0, 0)), "https://a.example/ x", std::nullopt,
                                     std::nullopt);
    // Keys come out in the record's field order, not sorted. A URL record has null file size and
    // hash and is dated `Just now`, and the counts are those in the fake's completed analysis.
    EXPECT_EQ(to_json(record).dump(),
              R"({"target":"https://a.example/ x","status":"clean","reputation":0,"categories":[],"detections":[],)"
              R"("scan_date":"Just now","file_size":null,"file_hash":null,)"
              R"("stats":{"malicious":0,"suspicious":0,"harmless":60,"undetected":10}})");
}

// Name and size are taken from the report only when they have the right JSON type. A numeric name,
// a negative size or a size written as 12.0 falls back to `Unknown File` and the locally known
// size, 77 here. A looked-up report is always dated `Previously Scanned`.
TEST(ScanRecord, FileReportUsesServiceNameAndSizeElseDefaults) {
    struct Case {
        const char* attributes;
        const char* target;
        std::uint64_t size;
    };
    for (auto c : {Case{R"({"meaningful_name": "setup.exe", "size": 1234})", "setup.exe", 1234},
                   Case{R"({})", "Unknown File", 77}, Case{R"({"meaningful_name": 5, "size": -1})", "Unknown File", 77},
                   Case{R"({"size": 12.0})", "Unknown File", 77}}) {
        auto report = json{{"data", {{"attributes", json::parse(c.attributes)}}}};
        report["data"]["attributes"]["reputation"] = -12;
        auto r = file_report_to_result(report, "hash", 77);
        EXPECT_EQ(r.target, c.target) << c.attributes;
        EXPECT_EQ(r.file_size, c.size) << c.attributes;
        EXPECT_EQ(r.scan_date, "Previously Scanned");
        EXPECT_EQ(r.reputation, -12);
        EXPECT_EQ(r.file_hash, "hash");
    }
}

// Megabytes are bytes divided by 1,048,576, shown with one decimal: 209,715,201 bytes is
// 200.000001 and shows as 200.0, and 314,572,800 is exactly 300.0.
TEST(ScanRecord, TooLargeTextShowsOneDecimal) {
    EXPECT_EQ(too_large_text(209'715'201), "File is too large (200.0 MB). Maximum allowed size is 200 MB.");
    EXPECT_EQ(too_large_text(314'572'800), "File is too large (300.0 MB). Maximum allowed size is 200 MB.");
}

// The digest and the byte count come from one pass over the file. A missing file reports the OS
// error text with its number.
TEST(FileHash, StreamsAnyFile) {
    TempFile abc("abc.txt", std::string("abc"));
    TempFile empty("empty.bin", std::string());
    auto a = hash_file_sha256(abc.path());
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->sha256_hex, sha_of_abc);
    EXPECT_EQ(a->size, 3u);
    auto e = hash_file_sha256(empty.path());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->sha256_hex, sha_of_nothing);
    EXPECT_EQ(e->size, 0u);
    auto missing = hash_file_sha256("/nonexistent/zelt/file");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(UploadAddress, OnlyHttpsOrLoopbackHttpMayCarryTheKey) {
    struct Case {
        const char* url;
        bool allowed;
    };
    for (auto c : {Case{"https://bigfiles.example/upload?x=1", true}, Case{"HTTPS://Upper.example/", true},
                   Case{"http://127.0.0.1:8080/upload", true}, Case{"http://localhost/upload", true},
                   Case{"http://[::1]:9/upload", true}, Case{"http://bigfiles.example/upload", false},
                   Case{"http://127.0.0.1.evil.example/", false}, Case{"http://localhost@evil.example/", false},
                   Case{"ftp://127.0.0.1/upload", false}, Case{"/files/relative", false}, Case{"", false}})
        EXPECT_EQ(net::is_secure_or_loopback(c.url), c.allowed) << c.url;
}

// ---- URL scans against the fake service ----

TEST_F(ScanTest, UrlScanSubmitsEncodedUrlAndPollsEveryFourSeconds) {
    // The form body must percent-encode the non-ASCII letter (as its UTF-8 bytes), the space and
    // the query's reserved characters, while `~` stays as it is.
    const std::string url = "https://exämple.com/a b?q=1&r=~";
    fake.script("POST", "/urls", {{200, fakes::analysis_id_body("u-1/x==")}});
    // The analysis id contains `/` and `=`, which must be percent-encoded in the poll path. The
    // poll answers queued, then 500, then done; the 500 is treated like an unfinished analysis and
    // polling goes on.
    fake.script("GET", "/analyses/u-1%2Fx%3D%3D",
                {{200, fakes::queued_analysis()},
                 {500, "oops"},
                 {200, fakes::completed_analysis(0, 2, R"({"b": {"result": "clean", "category": "harmless"}})")}});

    auto r = url_scan(url);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->target, url);
    EXPECT_EQ(r->status, "suspicious");
    EXPECT_EQ(r->scan_date, "Just now");
    EXPECT_FALSE(r->file_size);
    EXPECT_FALSE(r->file_hash);
    ASSERT_EQ(r->detections.size(), 1u);
    // Three polls, each preceded by a 4000 ms wait; a wait only between polls would give two.
    EXPECT_EQ(waits->all(), std::vector<milliseconds>(3, milliseconds(4000)));

    auto requests = fake.requests();
    // One submission plus three polls, and every request carries the key.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].body, "url=https%3A%2F%2Fex%C3%A4mple.com%2Fa%20b%3Fq%3D1%26r%3D~");
    EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
    for (const auto& req : requests) EXPECT_EQ(req.header("x-apikey"), api_key) << req.target;
}

// With 30 queued answers and then a completion, the 31st read still counts as success. With only
// queued answers, the scan stops after 31 reads and 31 waits with the timeout text.
TEST_F(ScanTest, PollingCompletesOnTheLastReadOrTimesOut) {
    std::vector<Reply> thirty_queued(30, Reply{200, fakes::queued_analysis()});
    auto completing = thirty_queued;
    completing.push_back({200, fakes::completed_analysis(1, 0)});
    fake.script("POST", "/urls", {{200, fakes::analysis_id_body("last")}});
    fake.script("GET", "/analyses/last", completing);
    auto done = url_scan("https://a.example");
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->status, "malicious");
    EXPECT_EQ(fake.count("GET", "/analyses/last"), 31u);

    fake.script("POST", "/urls", {{200, fakes::analysis_id_body("never")}});
    fake.script("GET", "/analyses/never", {{200, fakes::queued_analysis()}});
    // Cleared so the second scan's waits are counted on their own.
    waits->waits.clear();
    auto late = url_scan("https://a.example");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "Scan timeout. Please try again later.");
    EXPECT_EQ(fake.count("GET", "/analyses/never"), 31u);
    EXPECT_EQ(waits->all().size(), 31u);
}

TEST_F(ScanTest, UrlScanFailuresAnswerTheirTexts) {
    struct Case {
        const char* name;
        std::vector<Reply> submit;
        std::vector<Reply> poll;
        std::string expected;  // the whole text, or its beginning when prefix is set
        bool prefix = false;
        std::size_t polls = 0;  // reads of the analysis
    };
    // A non-2xx submission quotes the body verbatim, and unparseable JSON quotes the parser
    // message. A missing id or one that is not text gives a fixed text. A dropped connection keeps
    // the transport reason. Unlike the 500 in the first URL test, a dropped or unparseable poll
    // ends the scan after one read.
    const std::vector<Case> cases = {
        {"rejected",
         {{401, R"({"error":{"code":"WrongCredentialsError"}})"}},
         {},
         R"(API error when submitting URL: {"error":{"code":"WrongCredentialsError"}})"},
        {"not json", {{200, "<html>"}}, {}, "Failed to parse response: [json.exception.parse_error", true},
        {"no id", {{200, R"({"data":{}})"}}, {}, "No analysis ID returned"},
        {"id not text", {{200, R"({"data":{"id":5}})"}}, {}, "No analysis ID returned"},
        {"dropped", {{200, "", {}, true}}, {}, "Failed to submit URL: ", true},
        {"poll dropped", {{200, fakes::analysis_id_body("p")}}, {{200, "", {}, true}}, "transfer closed", true, 1},
        {"poll not json", {{200, fakes::analysis_id_body("p")}}, {{200, "{"}}, "[json.exception.parse_error", true, 1},
    };
    for (const auto& c : cases) {
        // A fresh fake per case, so scripts and request counts never carry over between cases.
        fakes::FakeScanner local;
        local.script("POST", "/urls", c.submit);
        if (!c.poll.empty()) local.script("GET", "/analyses/p", c.poll);
        auto cfg = config();
        cfg.base_url = local.base_url();
        auto r = fakes::run_awaitable(scan_url(cfg, "https://a.example"));
        ASSERT_FALSE(r) << c.name;
        if (c.prefix)
            EXPECT_EQ(r.error().substr(0, c.expected.size()), c.expected) << c.name << ": " << r.error();
        else
            EXPECT_EQ(r.error(), c.expected) << c.name;
        EXPECT_EQ(local.count("GET", "/analyses/p"), c.polls) << c.name;
        expect_key_never_leaked(r.error());
    }
}

TEST_F(ScanTest, RedirectsAreNeverFollowedWithTheKey) {
    // The 307 points to another path on the same fake. The client must report it as an API error
    // with its body rather than resend the keyed request there, which the zero count for that path
    // confirms.
    fake.script("POST", "/urls", {{307, "moved", {}, false, fake.origin() + "/elsewhere"}});
    fake.script("POST", "//elsewhere", {{200, fakes::analysis_id_body("x")}});
    auto r = url_scan("https://a.example");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "API error when submitting URL: moved");
    EXPECT_EQ(fake.count("POST", "//elsewhere"), 0u);
}

TEST_F(ScanTest, RequestTimeOutAndMissingKeyEndTheScan) {
    // A reply held back 1500 ms against a 200 ms timeout fails with the timeout written out in
    // words.
    fake.script("POST", "/urls", {{200, fakes::analysis_id_body("x"), milliseconds(1500)}});
    auto cfg = config();
    cfg.request_timeout = milliseconds(200);
    auto slow = fakes::run_awaitable(scan_url(cfg, "https://a.example"));
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error(), "Failed to submit URL: The service did not answer within 200 milliseconds.");

    // With an empty key, both the URL scan and the file scan stop before sending anything, shown
    // by the unchanged request count.
    auto before = fake.requests().size();
    cfg = config();
    cfg.api_key.clear();
    auto keyless = fakes::run_awaitable(scan_url(cfg, "https://a.example"));
    ASSERT_FALSE(keyless);
    EXPECT_EQ(keyless.error(), missing_key_text);
    TempFile abc("key.txt", std::string("abc"));
    auto file = fakes::run_awaitable(scan_file(cfg, abc.path()));
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), missing_key_text);
    EXPECT_EQ(fake.requests().size(), before);
}

// ---- file scans ----

TEST_F(ScanTest, KnownFileIsReportedWithoutUpload) {
    // A successful hash lookup gives the record directly: one request, no upload, no polling and
    // no waits.
    TempFile abc("known.txt", std::string("abc"));
    fake.script("GET", "/files/" + sha_of_abc,
                {{200, R"({"data":{"attributes":{"meaningful_name":"abc.txt","size":3,"reputation":7,)"
                       R"("last_analysis_stats":{"malicious":0,"suspicious":0,"harmless":1,"undetected":0},)"
                       R"("last_analysis_results":{"E":{"category":"harmless","result":"clean"}}}}})"}});
    auto r = file_scan(abc.path());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->scan_date, "Previously Scanned");
    EXPECT_EQ(r->target, "abc.txt");
    EXPECT_EQ(r->reputation, 7);
    EXPECT_EQ(r->file_hash, sha_of_abc);
    EXPECT_EQ(fake.requests().size(), 1u);
    EXPECT_TRUE(waits->all().empty());
}

TEST_F(ScanTest, UnsuccessfulLookupUploadsTheFile) {
    // Any non-200 lookup, including authentication and rate-limit answers, leads to an upload
    // instead of an error.
    for (int lookup_status : {404, 401, 429, 500}) {
        fakes::FakeScanner local;
        TempFile file("report \"q\".txt", std::string("abc"));
        local.script("GET", "/files/" + sha_of_abc, {{lookup_status, "{}"}});
        local.script("POST", "/files", {{200, fakes::analysis_id_body("f1")}});
        local.script("GET", "/analyses/f1", {{200, fakes::completed_analysis(0, 0)}});
        auto cfg = config();
        cfg.base_url = local.base_url();
        auto r = fakes::run_awaitable(scan_file(cfg, file.path()));
        ASSERT_TRUE(r) << lookup_status << ": " << r.error();
        EXPECT_EQ(r->target, "report \"q\".txt");
        EXPECT_EQ(r->scan_date, "Just now");
        EXPECT_EQ(r->file_size, 3u);
        EXPECT_EQ(r->file_hash, sha_of_abc);

        auto requests = local.requests();
        // Lookup, upload, then a single poll that already finds the analysis complete.
        ASSERT_EQ(requests.size(), 3u) << lookup_status;
        const auto& upload = requests[1];
        EXPECT_EQ(upload.header("x-apikey"), api_key);
        EXPECT_EQ(upload.header("content-type").rfind("multipart/form-data; boundary=", 0), 0u);
        ASSERT_EQ(upload.parts.size(), 1u);
        EXPECT_EQ(upload.parts[0].name, "file");
        // The quotes in the file name are percent-encoded in the multipart file name, the part has
        // no content type, and it carries the file's bytes.
        EXPECT_EQ(upload.parts[0].file_name, "report %22q%22.txt");
        EXPECT_EQ(upload.parts[0].content_type, "");
        EXPECT_EQ(upload.parts[0].head, "abc");
    }
}

// An empty file is hashed, getting `sha_of_nothing`, and looked up like any other. Empty
// attributes give `Unknown File` with the local size of 0.
TEST_F(ScanTest, EmptyFileIsLookedUpLikeAnyOther) {
    TempFile empty("empty.dat", std::string());
    fake.script("GET", "/files/" + sha_of_nothing, {{200, R"({"data":{"attributes":{}}})"}});
    auto r = file_scan(empty.path());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->file_size, 0u);
    EXPECT_EQ(r->target, "Unknown File");
}

// Exactly 209,715,200 bytes (200 MiB) is allowed; one byte more is refused. The only request in
// the whole test is the exact file's lookup, so oversized files never reach the service.
TEST_F(ScanTest, SizeLimitIsTwoHundredMebibytesAfterHashing) {
    TempFile exact("exact.bin", std::uint64_t{209'715'200});
    auto exact_hash = hash_file_sha256(exact.path());
    ASSERT_TRUE(exact_hash);
    fake.script("GET", "/files/" + exact_hash->sha256_hex, {{200, R"({"data":{"attributes":{}}})"}});
    auto ok = file_scan(exact.path());
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->file_size, 209'715'200u);

    struct Case {
        std::uint64_t size;
        const char* text;
    };
    for (auto c : {Case{209'715'201, "File is too large (200.0 MB). Maximum allowed size is 200 MB."},
                   Case{314'572'800, "File is too large (300.0 MB). Maximum allowed size is 200 MB."}}) {
        TempFile big("big.bin", c.size);
        auto r = file_scan(big.path());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.text);
    }
    EXPECT_EQ(fake.requests().size(), 1u);
}

// 33,554,432 bytes (32 MiB) is posted straight to `/files`. 33,554,433 first asks for an upload
// address and posts there instead, with the key, since the fake's address is loopback http.
TEST_F(ScanTest, FilesAboveThirtyTwoMebibytesAskForAnUploadAddress) {
    fake.script("POST", "/files", {{200, fakes::analysis_id_body("direct")}});
    fake.script("GET", "/analyses/direct", {{200, fakes::completed_analysis(0, 0)}});
    fake.script("GET", "/files/upload_url", {{200, json{{"data", fake.origin() + "/upload/big?token=1"}}.dump()}});
    fake.script("POST", "//upload/big", {{200, fakes::analysis_id_body("big")}});
    fake.script("GET", "/analyses/big", {{200, fakes::completed_analysis(0, 0)}});

    TempFile exact("exact32.bin", std::uint64_t{33'554'432});
    ASSERT_TRUE(file_scan(exact.path()));
    EXPECT_EQ(fake.count("GET", "/files/upload_url"), 0u);
    EXPECT_EQ(fake.count("POST", "/files"), 1u);

    TempFile above("above32.bin", std::uint64_t{33'554'433});
    auto r = file_scan(above.path());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fake.count("GET", "/files/upload_url"), 1u);
    EXPECT_EQ(fake.count("POST", "/files"), 1u);
    auto requests = fake.requests();
    // The poll of the big analysis may come after the upload, in which case the upload is the
    // request before it.
    const auto& upload =
        requests.back().target == "/api/v3/analyses/big" ? requests[requests.size() - 2] : requests.back();
    EXPECT_EQ(upload.target, "/upload/big");
    EXPECT_EQ(upload.header("x-apikey"), api_key);
    ASSERT_EQ(upload.parts.size(), 1u);
    EXPECT_EQ(upload.parts[0].size, 33'554'433u);
    EXPECT_EQ(r->target, "above32.bin");
}

TEST_F(ScanTest, UploadFailuresAnswerTheirTexts) {
    struct Case {
        const char* name;
        bool large;
        std::vector<Reply> upload_url;
        std::vector<Reply> upload;
        std::string expected;
        bool prefix = false;
    };
    // For the large file, a refused address gives a fixed text, non-string data gives `No upload
    // URL returned`, and a plain-http non-loopback address is refused before any upload. Upload
    // failures mirror the submission failures, with the service's body after the upload prefix.
    const std::vector<Case> cases = {
        {"address refused", true, {{500, "{}"}}, {}, "Failed to get upload URL for large file."},
        {"address not json", true, {{200, "nope"}}, {}, "[json.exception.parse_error", true},
        {"address missing", true, {{200, R"({"data":5})"}}, {}, "No upload URL returned"},
        {"address not secure", true, {{200, R"({"data":"http://upload.example/x"})"}}, {}, insecure_upload_url_text},
        {"address dropped", true, {{200, "", {}, true}}, {}, "transfer closed", true},
        {"upload rejected", false, {}, {{413, "too big"}}, "VirusTotal upload error: too big"},
        {"upload not json", false, {}, {{200, "<"}}, "[json.exception.parse_error", true},
        {"upload without id", false, {}, {{200, R"({"data":{"id":null}})"}}, "No analysis ID returned"},
        {"upload dropped", false, {}, {{200, "", {}, true}}, "Failed to upload file: transfer closed", true},
    };
    TempFile small("small.bin", std::string("abc"));
    TempFile large("large.bin", std::uint64_t{33'554'433});
    for (const auto& c : cases) {
        fakes::FakeScanner local;
        local.script("GET", "/files/upload_url", c.upload_url);
        local.script("POST", "/files", c.upload);
        auto cfg = config();
        cfg.base_url = local.base_url();
        auto r = fakes::run_awaitable(scan_file(cfg, c.large ? large.path() : small.path()));
        ASSERT_FALSE(r) << c.name;
        if (c.prefix)
            EXPECT_EQ(r.error().substr(0, c.expected.size()), c.expected) << c.name << ": " << r.error();
        else
            EXPECT_EQ(r.error(), c.expected) << c.name;
        expect_key_never_leaked(r.error());
        // No analysis is polled once getting the address or uploading has failed.
        EXPECT_EQ(local.count("GET", "/analyses/f1"), 0u);
    }
}

// An answer without end is cut at the client's bound: an error, and memory
// that stays near the bound however long the service would go on.
TEST_F(ScanTest, AnswerWithoutEndEndsWithAnError) {
    // Each 64 KiB reply repeats without end and the client stops past 8 MiB. Peak memory growing
    // by less than 64 MiB shows the answer is not buffered without bound.
    const long before = testing::peak_memory_mib();
    Reply endless{200, std::string(64 * 1024, ' ')};
    endless.endless = true;
    fake.script("POST", "/urls", {endless});
    auto submitted = url_scan("https://a.example");
    ASSERT_FALSE(submitted);
    EXPECT_EQ(submitted.error(), "Failed to submit URL: answer larger than 8 MiB");

    fake.script("GET", "/files/" + sha_of_abc, {endless});
    TempFile abc("endless.txt", std::string("abc"));
    auto looked_up = file_scan(abc.path());
    ASSERT_FALSE(looked_up);
    // A lookup cut off this way is an error on its own, without the submit prefix, and it does not
    // lead to an upload.
    EXPECT_EQ(looked_up.error(), "answer larger than 8 MiB");
    EXPECT_EQ(fake.count("POST", "/files"), 0u);
    EXPECT_LT(testing::peak_memory_mib() - before, 64);
}

TEST_F(ScanTest, UnreadableFileAnswersTheFileSystemText) {
    // A FIFO without a writer would block the open, /dev/zero would never end:
    // both are refused at once, before anything is read.
    TempFile fifo_place("fifo", std::string());
    // The regular file is replaced by a FIFO at the same path, so `TempFile` still removes it at
    // the end.
    std::filesystem::remove(fifo_place.path());
    ASSERT_EQ(::mkfifo(fifo_place.path().c_str(), 0600), 0);
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::pair<std::string, std::string> cases[] = {
        {"/nonexistent/zelt/file.bin", "Failed to read file: No such file or directory (os error 2)"},
        {fifo_place.path(), "Failed to read file: Not a regular file"},
        {"/dev/zero", "Failed to read file: Not a regular file"},
        {dir, "Failed to read file: Is a directory (os error 21)"},
    };
    for (const auto& [path, expected] : cases) {
        // The extra five-second argument bounds each run, so an open that blocked would fail the
        // test rather than hang it.
        auto r = fakes::run_awaitable(scan_file(config(), path), std::chrono::seconds(5));
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error(), expected) << path;
    }
    // None of these paths reaches the service.
    EXPECT_TRUE(fake.requests().empty());
}

// ---- the registered commands use the service they were registered with ----

TEST(ScanCommands, AnswerThroughTheDispatcherWithTheConfiguredService) {
    fakes::FakeScanner fake;
    CommandTable table;
    // The config given at registration is the one the commands use, so the fake receives the key.
    // Arguments are read by name, `url` and `filePath`, and a missing one gives the dispatcher's
    // argument error text.
    register_commands(table, ScannerConfig{.base_url = fake.base_url(), .api_key = api_key});
    testing::Invoker invoker;

    auto missing = invoker.call(table, "scan_url", json::object());
    ASSERT_TRUE(missing && !missing->ok());
    EXPECT_EQ(missing->error(), "invalid args `url` for command `scan_url`: command scan_url missing required key url");

    fake.script("POST", "/urls", {{403, "forbidden"}});
    auto refused = invoker.call(table, "scan_url", {{"url", "https://a.example"}});
    ASSERT_TRUE(refused && !refused->ok());
    EXPECT_EQ(refused->error(), "API error when submitting URL: forbidden");

    TempFile abc("cmd.txt", std::string("abc"));
    fake.script("GET", "/files/" + sha_of_abc, {{200, R"({"data":{"attributes":{"meaningful_name":"m"}}})"}});
    auto known = invoker.call(table, "scan_file", {{"filePath", abc.path()}});
    ASSERT_TRUE(known && known->ok()) << (known ? known->error() : "");
    // The file answer is the serialised record, with categories as an empty array when the service
    // gives none.
    EXPECT_EQ(known->value()["target"], "m");
    EXPECT_EQ(known->value()["file_size"], 3);
    EXPECT_EQ(known->value()["categories"], json::array());
    EXPECT_EQ(fake.requests().back().header("x-apikey"), api_key);
}

}  // namespace
}  // namespace zelt::virustotal

/*
 * Runs the two scans against the service over HTTP. scan_url posts the address. scan_file hashes
 * the file and looks the hash up, uploading only when that lookup is unsuccessful. Both then hand
 * the returned analysis id to poll_analysis, which waits, rereads the analysis until it is
 * completed and converts it. Each scan builds its client through vt_http_client, which refuses to
 * start without a key, and every request carries the key in the x-apikey header. Waiting goes
 * through the configurable sleep.
 */
#include "virustotal/scanner.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "lib/utf8.hpp"
#include "net/async.hpp"
#include "virustotal/file_hash.hpp"

namespace zelt::virustotal {
namespace {

// At most 31 reads, each after one poll interval: with the default 4 s that is 124 s of waiting
// before the timeout answer.
constexpr int max_poll_reads = 31;
// The largest file scan_file sends: 209715200 bytes pass, and one more byte fails.
constexpr std::uint64_t max_file_size = 200ull * 1024 * 1024;
// Files above 32 MiB are uploaded to an address the service hands out instead of the plain files
// endpoint.
constexpr std::uint64_t direct_upload_limit = 32ull * 1024 * 1024;

// Any 2xx status counts as success; 3xx, 4xx and 5xx do not.
bool successful(long status) { return status >= 200 && status <= 299; }

Result<nlohmann::json> parse_json(const std::string& body) {
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        // The parser's message is made valid UTF-8 before it becomes error text.
        return fail(to_valid_utf8(e.what()));
    }
}

std::optional<std::string> text_at(const nlohmann::json& node, std::initializer_list<const char*> keys) {
    const nlohmann::json* at = &node;
    for (const char* key : keys) {
        // Each step needs an object holding the key, and the end must be a string:
        // {"data":{"id":7}} gives no id.
        if (!at->is_object()) return std::nullopt;
        auto it = at->find(key);
        if (it == at->end()) return std::nullopt;
        at = &*it;
    }
    if (!at->is_string()) return std::nullopt;
    return at->get<std::string>();
}

net::Header key_header(const ScannerConfig& config) { return {"x-apikey", config.api_key}; }

net::Request get(const ScannerConfig& config, std::string url) {
    return net::Request{"GET", std::move(url), {key_header(config)}, {}};
}

// The service's body as it was sent, made safe to carry as text.
std::string body_text(const net::Response& response) { return to_valid_utf8(response.body); }

std::string file_name_of(const std::string& file_path) {
    auto name = std::filesystem::path(file_path).filename().string();
    // A path ending in a separator, or naming . or .., has no usable name: "/tmp/dir/" uploads as
    // "file".
    if (name.empty() || name == "." || name == "..") return "file";
    return to_valid_utf8(name);
}

}  // namespace

Sleep timer_sleep() {
    return [](std::chrono::milliseconds delay) -> asio::awaitable<void> {
        // The timer lives in the coroutine frame, so it outlives the suspension until the wait
        // ends.
        asio::steady_timer timer(co_await asio::this_coro::executor, delay);
        co_await timer.async_wait(asio::use_awaitable);
    };
}

std::string too_large_text(std::uint64_t size) {
    char mib[64];
    // Sizes print in MiB with one decimal: 314572800 bytes give "300.0".
    std::snprintf(mib, sizeof mib, "%.1f", static_cast<double>(size) / 1048576.0);
    return std::string("File is too large (") + mib + " MB). Maximum allowed size is 200 MB.";
}

Result<net::Client> vt_http_client(const ScannerConfig& config) {
    // An empty key ends the scan here, before any client or request exists.
    if (config.api_key.empty()) return fail(missing_key_text);
    return net::Client::create(net::ClientOptions{config.request_timeout});
}

asio::awaitable<Result<ScanResult>> poll_analysis(ScannerConfig config, net::Client client, std::string analysis_id,
                                                  std::string target, std::optional<std::uint64_t> file_size,
                                                  std::optional<std::string> file_hash) {
    // The id is the service's text: it may only ever name one path segment.
    const std::string url = config.base_url + "/analyses/" + net::percent_encode(analysis_id);
    for (int reads = 0; reads < max_poll_reads; ++reads) {
        // The wait comes before each read, the first one included, so a fresh analysis gets one
        // interval before the first check.
        co_await config.sleep(config.poll_interval);
        auto answer = co_await net::async_send(client, get(config, url), asio::use_awaitable);
        // A failed send ends polling at once, while a non-2xx answer only uses up one of the
        // reads.
        if (!answer) co_return std::move(answer).take_error();
        if (!successful(answer->status)) continue;
        auto body = parse_json(answer->body);
        if (!body) co_return std::move(body).take_error();
        // An answer without a string status is treated as still queued.
        auto status = text_at(*body, {"data", "attributes", "status"}).value_or("queued");
        if (status != "completed") continue;
        co_return analysis_to_result(*body, std::move(target), file_size, std::move(file_hash));
    }
    co_return fail("Scan timeout. Please try again later.");
}

asio::awaitable<Result<ScanResult>> scan_url(ScannerConfig config, std::string url) {
    auto client = vt_http_client(config);
    if (!client) co_return std::move(client).take_error();

    net::Request submit{"POST",
                        config.base_url + "/urls",
                        {key_header(config), {"content-type", "application/x-www-form-urlencoded"}},
                        net::RawBody{"url=" + net::percent_encode(url)}};
    auto answer = co_await net::async_send(*client, std::move(submit), asio::use_awaitable);
    if (!answer) co_return fail("Failed to submit URL: " + answer.error());
    if (!successful(answer->status)) co_return fail("API error when submitting URL: " + body_text(*answer));
    auto body = parse_json(answer->body);
    if (!body) co_return fail("Failed to parse response: " + body.error());
    auto id = text_at(*body, {"data", "id"});
    if (!id) co_return fail("No analysis ID returned");

    // poll_analysis takes the client by value; this copy is moved into it.
    auto net_client = *client;
    co_return co_await poll_analysis(std::move(config), std::move(net_client), std::move(*id), std::move(url),
                                     std::nullopt, std::nullopt);
}

asio::awaitable<Result<ScanResult>> scan_file(ScannerConfig config, std::string file_path) {
    std::optional<Result<FileDigest>> hashed;
    try {
        // An exception thrown while hashing becomes the error text instead of leaving the
        // coroutine.
        hashed = hash_file_sha256(file_path);
    } catch (const std::exception& e) {
        co_return fail(std::string("Task join error: ") + e.what());
    }
    if (!*hashed) co_return fail("Failed to read file: " + hashed->error());
    FileDigest digest = std::move(**hashed);
    // The size check uses the bytes the hash read and runs before the key check. An oversized file
    // therefore fails with too_large_text even without a key, and no request is made.
    if (digest.size > max_file_size) co_return fail(too_large_text(digest.size));

    auto built = vt_http_client(config);
    if (!built) co_return std::move(built).take_error();
    net::Client client = *built;

    auto lookup = co_await net::async_send(client, get(config, config.base_url + "/files/" + digest.sha256_hex),
                                           asio::use_awaitable);
    if (!lookup) co_return std::move(lookup).take_error();
    // A successful lookup answers the stored report with no upload and no polling.
    if (successful(lookup->status)) {
        auto report = parse_json(lookup->body);
        if (!report) co_return fail("Failed to parse response: " + report.error());
        co_return file_report_to_result(*report, digest.sha256_hex, digest.size);
    }

    // Any unsuccessful lookup (unknown, unauthorised, throttled) uploads.
    auto content = read_whole_file(file_path);
    if (!content) co_return fail("Failed to read file for upload: " + content.error());
    // The content is moved into a shared const string, which the multipart body takes.
    auto data = std::make_shared<const std::string>(std::move(*content));
    const std::string file_name = file_name_of(file_path);

    std::string upload_url = config.base_url + "/files";
    // Example: a 33 MiB file asks GET /files/upload_url for an address, while a file of exactly 32
    // MiB, not above the limit, posts to /files.
    if (digest.size > direct_upload_limit) {
        auto asked =
            co_await net::async_send(client, get(config, config.base_url + "/files/upload_url"), asio::use_awaitable);
        if (!asked) co_return std::move(asked).take_error();
        if (!successful(asked->status)) co_return fail("Failed to get upload URL for large file.");
        auto body = parse_json(asked->body);
        if (!body) co_return std::move(body).take_error();
        auto address = text_at(*body, {"data"});
        if (!address) co_return fail("No upload URL returned");
        // The key travels with the upload: never over plain http to another host.
        if (!net::is_secure_or_loopback(*address)) co_return fail(insecure_upload_url_text);
        upload_url = std::move(*address);
    }

    net::Request upload{
        "POST", upload_url, {key_header(config)}, net::MultipartBody{{{"file", std::move(data), file_name}}}};
    auto sent = co_await net::async_send(client, std::move(upload), asio::use_awaitable);
    if (!sent) co_return fail("Failed to upload file: " + sent.error());
    if (!successful(sent->status)) co_return fail("VirusTotal upload error: " + body_text(*sent));
    auto body = parse_json(sent->body);
    if (!body) co_return std::move(body).take_error();
    auto id = text_at(*body, {"data", "id"});
    if (!id) co_return fail("No analysis ID returned");

    // The file's analysis is reported under its bare name, with the local size and hash.
    co_return co_await poll_analysis(std::move(config), std::move(client), std::move(*id), file_name, digest.size,
                                     digest.sha256_hex);
}

}  // namespace zelt::virustotal

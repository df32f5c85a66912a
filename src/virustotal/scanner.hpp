#pragma once
// URL and file scans against the malware-scanning service. Every scan builds
// its own client and shares nothing with other scans. The address, key, wait
// and limits are parameters so tests can point a scan at a local fake and poll
// in milliseconds.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "lib/result.hpp"
#include "net/http_client.hpp"
#include "virustotal/scan_result.hpp"

namespace zelt::virustotal {

// Suspends the calling coroutine for the given time without holding a thread.
using Sleep = std::function<asio::awaitable<void>(std::chrono::milliseconds)>;
Sleep timer_sleep();

struct ScannerConfig {
    std::string base_url;  // ends in /api/v3
    std::string api_key;   // sent only in the x-apikey header
    std::chrono::milliseconds request_timeout{120'000};
    std::chrono::milliseconds poll_interval{4'000};
    Sleep sleep = timer_sleep();
};

// The answer when no API key is configured; no request is made.
inline constexpr const char* missing_key_text = "VirusTotal API key is not configured. Please add it to the settings.";
// The answer when the service hands out an upload address that would carry the
// key unencrypted.
inline constexpr const char* insecure_upload_url_text = "Upload URL returned by VirusTotal is not secure";

// The client of one scan, or the client's error text.
Result<net::Client> vt_http_client(const ScannerConfig& config);

asio::awaitable<Result<ScanResult>> poll_analysis(ScannerConfig config, net::Client client, std::string analysis_id,
                                                  std::string target, std::optional<std::uint64_t> file_size,
                                                  std::optional<std::string> file_hash);

asio::awaitable<Result<ScanResult>> scan_url(ScannerConfig config, std::string url);
asio::awaitable<Result<ScanResult>> scan_file(ScannerConfig config, std::string file_path);

// "File is too large (300.0 MB). Maximum allowed size is 200 MB."
std::string too_large_text(std::uint64_t size);

}  // namespace zelt::virustotal

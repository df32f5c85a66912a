#pragma once
// The scan record both scans answer, and its reading from the service's
// analysis and file reports. Missing or ill-typed fields take defaults; the
// service's answers are never trusted to have any shape.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelt::virustotal {

struct ScanStats {
    std::int64_t malicious = 0;
    std::int64_t suspicious = 0;
    std::int64_t harmless = 0;
    std::int64_t undetected = 0;
};

struct Detection {
    std::string engine;
    std::string result;
    std::string category;
};

struct ScanResult {
    std::string target;
    std::string status;
    std::int64_t reputation = 0;
    std::vector<std::string> categories;
    std::vector<Detection> detections;
    std::string scan_date;
    std::optional<std::uint64_t> file_size;
    std::optional<std::string> file_hash;
    ScanStats stats;
};

// Keys in record order, absent options as null.
nlohmann::ordered_json to_json(const ScanResult& result);

// "malicious", "suspicious" or "clean" by the two counts that matter.
std::string verdict(const ScanStats& stats);

ScanStats read_stats(const nlohmann::json& node);
// One detection per engine, engines in byte order of their names.
std::vector<Detection> read_detections(const nlohmann::json& results);

// A completed analysis (the answer of GET /analyses/{id}).
ScanResult analysis_to_result(const nlohmann::json& analysis, std::string target,
                              std::optional<std::uint64_t> file_size, std::optional<std::string> file_hash);

// An existing file report (the answer of GET /files/{hash}).
ScanResult file_report_to_result(const nlohmann::json& report, const std::string& file_hash, std::uint64_t local_size);

}  // namespace zelt::virustotal

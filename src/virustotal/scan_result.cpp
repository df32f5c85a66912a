/*
 * Turns the service's JSON into ScanResult records, and those records back into JSON answers.
 * Lookups go through member and path, which give a shared null value for any missing key or
 * non-object. Every reader therefore accepts any input shape and falls back to zero, a default
 * text or an empty list. The verdict is derived from the stats after they are read.
 */
#include "virustotal/scan_result.hpp"

#include <algorithm>
#include <limits>

namespace zelt::virustotal {
namespace {

const nlohmann::json& member(const nlohmann::json& node, const char* key) {
    // A function-local static, so the returned reference stays valid after the call; nothing
    // modifies it.
    static const nlohmann::json missing;
    if (!node.is_object()) return missing;
    auto it = node.find(key);
    return it == node.end() ? missing : *it;
}

const nlohmann::json& path(const nlohmann::json& node, std::initializer_list<const char*> keys) {
    const nlohmann::json* at = &node;
    // A missing step yields the null value, and every later step on it yields null again:
    // {"data":5} under {"data","attributes"} gives null.
    for (const char* key : keys) at = &member(*at, key);
    return *at;
}

std::int64_t read_i64(const nlohmann::json& node) {
    // Unsigned values above the int64 maximum, such as 2^63, read as 0 rather than wrapping to a
    // negative count.
    if (node.is_number_unsigned()) {
        auto v = node.get<std::uint64_t>();
        return v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(v)
                                                                                         : 0;
    }
    if (node.is_number_integer()) return node.get<std::int64_t>();
    // Floats, strings, null and missing values all read as 0.
    return 0;
}

std::optional<std::uint64_t> read_u64(const nlohmann::json& node) {
    if (node.is_number_unsigned()) return node.get<std::uint64_t>();
    // A negative integer reads as absent, so file_report_to_result falls back to the local size.
    if (node.is_number_integer() && node.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(node.get<std::int64_t>());
    return std::nullopt;
}

std::string text_or(const nlohmann::json& node, const char* fallback) {
    return node.is_string() ? node.get<std::string>() : std::string(fallback);
}

}  // namespace

nlohmann::ordered_json to_json(const ScanResult& r) {
    nlohmann::ordered_json detections = nlohmann::ordered_json::array();
    // Each detection becomes an object with engine, result and category in that order.
    for (const auto& d : r.detections)
        detections.push_back({{"engine", d.engine}, {"result", d.result}, {"category", d.category}});
    nlohmann::ordered_json out;
    out["target"] = r.target;
    out["status"] = r.status;
    out["reputation"] = r.reputation;
    // Neither reader here fills categories, so records made by them answer an empty array.
    out["categories"] = r.categories;
    out["detections"] = std::move(detections);
    out["scan_date"] = r.scan_date;
    // An absent size or hash is written as null, so both keys are present in every answer.
    out["file_size"] = r.file_size ? nlohmann::ordered_json(*r.file_size) : nlohmann::ordered_json(nullptr);
    out["file_hash"] = r.file_hash ? nlohmann::ordered_json(*r.file_hash) : nlohmann::ordered_json(nullptr);
    out["stats"] = {{"malicious", r.stats.malicious},
                    {"suspicious", r.stats.suspicious},
                    {"harmless", r.stats.harmless},
                    {"undetected", r.stats.undetected}};
    return out;
}

std::string verdict(const ScanStats& stats) {
    // Malicious wins over suspicious. Harmless and undetected never change the verdict, and counts
    // of zero or below give "clean".
    if (stats.malicious > 0) return "malicious";
    if (stats.suspicious > 0) return "suspicious";
    return "clean";
}

ScanStats read_stats(const nlohmann::json& node) {
    return ScanStats{read_i64(member(node, "malicious")), read_i64(member(node, "suspicious")),
                     read_i64(member(node, "harmless")), read_i64(member(node, "undetected"))};
}

std::vector<Detection> read_detections(const nlohmann::json& results) {
    std::vector<Detection> out;
    if (!results.is_object()) return out;
    for (const auto& [engine, entry] : results.items())
        out.push_back(
            {engine, text_or(member(entry, "result"), "clean"), text_or(member(entry, "category"), "undetected")});
    // Byte order, whatever order the JSON object keeps its keys in.
    std::sort(out.begin(), out.end(), [](const Detection& a, const Detection& b) { return a.engine < b.engine; });
    return out;
}

ScanResult analysis_to_result(const nlohmann::json& analysis, std::string target,
                              std::optional<std::uint64_t> file_size, std::optional<std::string> file_hash) {
    // Only data.attributes is read; the rest of the analysis answer is ignored.
    const auto& attributes = path(analysis, {"data", "attributes"});
    ScanResult r;
    r.target = std::move(target);
    r.stats = read_stats(member(attributes, "stats"));
    r.status = verdict(r.stats);
    r.reputation = read_i64(member(attributes, "reputation"));
    r.detections = read_detections(member(attributes, "results"));
    // The target, size and hash come from the caller, not from the answer.
    r.scan_date = "Just now";
    r.file_size = file_size;
    r.file_hash = std::move(file_hash);
    return r;
}

ScanResult file_report_to_result(const nlohmann::json& report, const std::string& file_hash, std::uint64_t local_size) {
    const auto& attributes = path(report, {"data", "attributes"});
    ScanResult r;
    // A report without a string meaningful_name is named "Unknown File".
    r.target = text_or(member(attributes, "meaningful_name"), "Unknown File");
    r.stats = read_stats(member(attributes, "last_analysis_stats"));
    r.status = verdict(r.stats);
    r.reputation = read_i64(member(attributes, "reputation"));
    r.detections = read_detections(member(attributes, "last_analysis_results"));
    r.scan_date = "Previously Scanned";
    // The service's size is preferred; the locally counted size is used only when the service
    // gives no usable one.
    r.file_size = read_u64(member(attributes, "size")).value_or(local_size);
    // The hash is the one computed locally, whatever the report holds.
    r.file_hash = file_hash;
    return r;
}

}  // namespace zelt::virustotal

// The service's answers are outside bytes: any body must convert without
// crashing, and the record must always serialise.
#include <cstddef>
#include <cstdint>
#include <string>

#include "virustotal/scan_result.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto body = nlohmann::json::parse(data, data + size, nullptr, false);
    if (body.is_discarded()) return 0;
    using namespace zelt::virustotal;
    (void)to_json(analysis_to_result(body, "target", std::nullopt, std::nullopt)).dump();
    (void)to_json(file_report_to_result(body, "hash", 1)).dump();
    return 0;
}

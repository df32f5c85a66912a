// The gateway's stream is outside bytes: split anywhere, it must yield the
// same pieces, and every piece must be valid UTF-8 (it travels as JSON).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai_agent/chat_stream.hpp"

namespace {

struct Read {
    std::vector<std::string> pieces;
    std::optional<std::string> error;
};

Read read(std::string_view stream, std::size_t cut) {
    zelt::ai_agent::ChatStreamReader reader("m");
    Read out;
    auto sink = [&](const std::string& p) { out.pieces.push_back(p); };
    out.error = reader.feed(stream.substr(0, cut), sink);
    if (!out.error) out.error = reader.feed(stream.substr(cut), sink);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view stream(reinterpret_cast<const char*>(data), size);
    auto whole = read(stream, size);
    auto split = read(stream, size / 2);
    if (whole.pieces != split.pieces || whole.error != split.error) std::abort();
    for (const auto& p : whole.pieces) (void)nlohmann::json(p).dump();
    if (whole.error) (void)nlohmann::json(*whole.error).dump();
    return 0;
}

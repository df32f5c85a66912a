// Whatever a shell prints, the decoded text must be valid UTF-8 (the event
// payload is JSON text) and valid input must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "terminal/utf8_lossy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text = zelt::terminal::decode_utf8_lossy(std::span(data, size));
    std::string input(reinterpret_cast<const char*>(data), size);
    try {
        (void)nlohmann::json(text).dump();
    } catch (const nlohmann::json::exception&) {
        std::abort();
    }
    bool input_valid = true;
    try {
        (void)nlohmann::json(input).dump();
    } catch (const nlohmann::json::exception&) {
        input_valid = false;
    }
    if (input_valid != (text == input)) std::abort();
    if (text.size() > size * 3) std::abort();
    return 0;
}

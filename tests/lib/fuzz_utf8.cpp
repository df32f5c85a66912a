// Whatever arrives (a shell's output, an answer's body, a file name), the
// repaired text must be valid UTF-8 (it travels as JSON text), valid input
// must come back unchanged, and a stream cut anywhere must read as the whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string text = zelt::to_valid_utf8(input);
    try {
        (void)nlohmann::json(text).dump();
    } catch (const nlohmann::json::exception&) {
        std::abort();
    }
    bool input_valid = true;
    try {
        (void)nlohmann::json(std::string(input)).dump();
    } catch (const nlohmann::json::exception&) {
        input_valid = false;
    }
    if (input_valid != (text == input) || input_valid != zelt::is_valid_utf8(input)) std::abort();
    if (text.size() > size * 3) std::abort();

    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    zelt::Utf8StreamDecoder decoder;
    std::string streamed = decoder.feed(input.substr(0, cut));
    streamed += decoder.feed(input.substr(cut));
    if (decoder.pending() > 0) streamed += "\xEF\xBF\xBD";
    if (streamed != text) std::abort();
    return 0;
}

// The reader of outside payload texts: outer Base64, UTF-8, the envelope and its fields.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/payload.hpp"
#include "lib/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // As the outer text, and as the inner JSON the outer Base64 would carry.
    (void)zelt::crypto::read_payload_text(text);
    if (auto payload = zelt::crypto::read_payload_json(text)) {
        // Whatever was accepted must survive a write and a read unchanged.
        auto written = zelt::crypto::write_payload_text(*payload);
        if (written) {
            auto again = zelt::decode_base64(*written);
            if (!again) __builtin_trap();
            auto reread = zelt::crypto::read_payload_json(
                std::string_view(reinterpret_cast<const char*>(again->data()), again->size()));
            if (!reread || reread->alg != payload->alg || reread->salt != payload->salt || reread->iv != payload->iv ||
                reread->ct != payload->ct)
                __builtin_trap();
        }
    }
    if (auto bytes = zelt::decode_base64(text)) {
        if (zelt::encode_base64(*bytes) != text) __builtin_trap();  // strictness means one spelling
    }
    return 0;
}

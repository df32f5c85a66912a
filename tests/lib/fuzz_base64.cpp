// Strictness means one spelling: whatever a form accepts, it writes back the
// same (the URL-safe form without its optional padding); a refusal names its
// fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const zelt::Base64Form form : {zelt::base64_standard, zelt::base64_url}) {
        const auto bytes = zelt::decode_base64(text, form);
        if (!bytes) {
            if (bytes.error().empty()) std::abort();
            continue;
        }
        std::string_view spelling = text;
        if (!form.padded)
            while (!spelling.empty() && spelling.back() == '=') spelling.remove_suffix(1);
        if (zelt::encode_base64(*bytes, form) != spelling) std::abort();
    }
    return 0;
}

// The fault description must agree with the strict reader on every input:
// a description exactly when the reader refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crypto/base64.hpp"
#include "diagram/base64_fault.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    bool refused = !zelt::crypto::decode_base64_strict(text).has_value();
    auto fault = zelt::diagram::describe_base64_fault(text);
    if (refused != fault.has_value() || (fault && fault->empty())) std::abort();
    return 0;
}

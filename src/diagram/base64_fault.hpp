#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zelt::diagram {

// Why the strict Base64 reader refuses text, in words for the user; nullopt
// when it accepts it. Offending bytes are named by value, never echoed raw.
std::optional<std::string> describe_base64_fault(std::string_view text);

}  // namespace zelt::diagram

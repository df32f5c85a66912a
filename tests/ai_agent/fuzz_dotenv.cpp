// A .env file is outside text: any content must parse without crashing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ai_agent/dotenv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)zelt::ai_agent::parse_dotenv(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

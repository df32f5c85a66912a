// Any bytes as a JPEG and as a PNG: parse, remove EXIF, rebuild, and check
// that the rebuilt image parses again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image_privacy/strip/metadata_strip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ip = zelt::image_privacy;
    std::span<const std::uint8_t> bytes(data, size);
    for (auto format : {ip::StripFormat::jpeg, ip::StripFormat::png}) {
        auto once = ip::without_exif(bytes, format);
        if (!once) continue;
        auto twice = ip::without_exif(*once, format);
        if (!twice || *twice != *once) std::abort();
    }
    return 0;
}

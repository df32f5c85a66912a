// Any bytes as an EXIF block: parse, then render every field.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image_privacy/exif/exif_block.hpp"
#include "image_privacy/report/exif_display.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ip = zelt::image_privacy;
    auto block = ip::ExifBlock::parse(std::vector<std::uint8_t>(data, data + size));
    // Inputs that do not parse as an EXIF block end the run here, with nothing rendered.
    if (!block) return 0;
    std::size_t total = 0;
    for (const auto& f : block->fields()) total += ip::display_text(f).size() + ip::generic_text(f).size();
    // Returns 0 unless the summed text lengths equal the largest size_t, so the result depends on
    // every rendered field.
    return total == static_cast<std::size_t>(-1);
}

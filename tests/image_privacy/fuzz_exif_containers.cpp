// Any bytes as a file's content: every container reader, then the block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image_privacy/bytes/byte_source.hpp"
#include "image_privacy/decoding/picture_decoder.hpp"
#include "image_privacy/exif/exif_block.hpp"
#include "image_privacy/exif/exif_container.hpp"
#include "image_privacy/report/exif_display.hpp"

// Runs the same bytes through each container reader, the BMP decoder and both block paths,
// discarding every result. A run fails only by crashing or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ip = zelt::image_privacy;
    std::span<const std::uint8_t> bytes(data, size);
    (void)ip::exif_in_jpeg(bytes);
    (void)ip::exif_in_png(bytes);
    (void)ip::exif_in_heif(bytes);
    (void)ip::exif_in_webp(bytes);
    (void)ip::decode_bmp(bytes);
    ip::SpanSource source(bytes);
    if (auto block = ip::read_exif(source))
        for (const auto& f : block->fields()) (void)ip::display_text(f);
    // locate_exif gets its own copy of the input. When it finds nothing the run stops; otherwise
    // its block is moved into parse and each field is rendered.
    auto located = ip::locate_exif(std::vector<std::uint8_t>(data, data + size));
    if (!located) return 0;
    if (auto block = ip::ExifBlock::parse(std::move(located->block)))
        for (const auto& f : block->fields()) (void)ip::display_text(f);
    return 0;
}

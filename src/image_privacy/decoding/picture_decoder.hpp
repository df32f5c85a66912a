#pragma once
// Full decoding of a picture, with the decoder chosen by the file's extension
// (the content is not sniffed), for its size and the layout of the buffer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelt::image_privacy {

// The largest decoded picture any decoder may produce.
inline constexpr std::uint64_t k_decode_limit_bytes = 512ull * 1024 * 1024;

enum class PixelLayout { l8, la8, rgb8, rgba8, l16, la16, rgb16, rgba16, rgb32f, rgba32f };

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelLayout layout = PixelLayout::rgb8;
};

const char* color_type_name(PixelLayout layout);  // "Grayscale", "RGB (Float)", ...
const char* bit_depth_text(PixelLayout layout);   // "8", "16", "32"
std::uint64_t bytes_per_pixel(PixelLayout layout);

// A progressive JPEG may carry no more scans than this, and none that refines
// nothing. Encoders write about ten (six per component at most); crafted files
// repeat empty scans, each of which costs a pass over every block.
inline constexpr int k_max_jpeg_scans = 100;

class ByteSource;

// Decodes the whole picture of an open regular file (read from its start, the
// descriptor stays open) and answers its properties; nullopt when there is no
// decoder for the extension (any case), the data does not decode, or the
// decoded picture would exceed the limit.
std::optional<Picture> decode_picture(int fd, std::string_view extension);

// The BMP reader works on a source of bytes (exposed for fuzzing).
std::optional<Picture> decode_bmp(ByteSource& data);
std::optional<Picture> decode_bmp(std::span<const std::uint8_t> data);

}  // namespace zelt::image_privacy

#pragma once
// A JPEG as its start-of-image marker and the segments up to and including the
// first start-of-scan, which carries every byte after its header unchanged.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image_privacy/bytes/byte_pieces.hpp"

namespace zelt::image_privacy {

struct JpegSegment {
    std::uint8_t marker = 0;
    bool has_length = true;  // false for stand-alone markers (RSTn, TEM)
    std::span<const std::uint8_t> payload;
};

struct JpegView {
    std::vector<JpegSegment> segments;                // the scan, when present, is the last one
    std::span<const std::uint8_t> after_scan_header;  // compressed data and everything after it
    bool has_scan = false;
    bool ended_by_eoi = false;  // an end-of-image marker before any scan
};

// nullopt when the buffer is not a JPEG this view can describe.
std::optional<JpegView> parse_jpeg(std::span<const std::uint8_t> data);

// APP1 whose payload begins "Exif\0\0".
bool is_exif_segment(const JpegSegment& segment);

// The rebuilt file: start-of-image, then each segment as 0xFF, marker, length
// and payload, the scan followed by the bytes it carries.
BytePieces jpeg_pieces(const JpegView& view);
std::vector<std::uint8_t> write_jpeg(const JpegView& view);

}  // namespace zelt::image_privacy

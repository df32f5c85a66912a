/*
 * Splits a JPEG byte buffer into spans over its marker segments and rebuilds it from them.
 * parse_jpeg walks from start-of-image to the first start-of-scan, or to an end-of-image met
 * first, and stops there. jpeg_pieces writes each segment left in the view back with a fresh
 * header and appends the bytes after the scan header untouched, so erasing entries from segments
 * drops them from the output.
 */
#include "image_privacy/strip/jpeg_view.hpp"

#include <algorithm>
#include <array>

namespace zelt::image_privacy {
namespace {
constexpr std::uint8_t k_sos = 0xDA;
constexpr std::uint8_t k_eoi = 0xD9;
constexpr std::uint8_t k_app1 = 0xE1;
constexpr std::array<std::uint8_t, 6> k_exif_signature = {'E', 'x', 'i', 'f', 0, 0};

// Markers that carry no length field and no payload.
bool stand_alone(std::uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD8); }
}  // namespace

std::optional<JpegView> parse_jpeg(std::span<const std::uint8_t> data) {
    // Only a buffer starting with the two-byte start-of-image is accepted.
    if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    JpegView view;
    std::size_t pos = 2;
    while (true) {
        // Bytes that belong to no segment (stray bytes, fill 0xFF) are skipped.
        while (pos < data.size() && data[pos] != 0xFF) ++pos;
        while (pos < data.size() && data[pos] == 0xFF) ++pos;
        if (pos >= data.size()) return std::nullopt;  // neither a scan nor an end marker
        std::uint8_t marker = data[pos++];
        if (marker == 0x00) continue;  // a stuffed zero is no marker
        if (marker == k_eoi) {
            view.ended_by_eoi = true;
            return view;
        }
        if (stand_alone(marker)) {
            view.segments.push_back({marker, false, {}});
            continue;
        }
        // Two bytes must remain for the big-endian length.
        if (data.size() - pos < 2) return std::nullopt;
        std::size_t length = (std::size_t(data[pos]) << 8) | data[pos + 1];
        // The length counts its own two bytes, so 0x0010 means a 14-byte payload and pos advances
        // 16. A length below 2, or a payload larger than the rest of the buffer, rejects the whole
        // file.
        if (length < 2 || length - 2 > data.size() - pos - 2) return std::nullopt;
        view.segments.push_back({marker, true, data.subspan(pos + 2, length - 2)});
        pos += length;
        // The scan segment stays as the last entry. Everything after its header is kept as one
        // span, because the compressed data is not walked as segments.
        if (marker == k_sos) {
            view.has_scan = true;
            view.after_scan_header = data.subspan(pos);
            return view;
        }
    }
}

bool is_exif_segment(const JpegSegment& s) {
    return s.marker == k_app1 && s.payload.size() >= k_exif_signature.size() &&
           std::equal(k_exif_signature.begin(), k_exif_signature.end(), s.payload.begin());
}

BytePieces jpeg_pieces(const JpegView& view) {
    BytePieces out;
    out.add_own({0xFF, 0xD8});
    for (const auto& s : view.segments) {
        if (!s.has_length) {
            out.add_own({0xFF, s.marker});
            continue;
        }
        const std::size_t length = s.payload.size() + 2;
        out.add_own({0xFF, s.marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)});
        out.add(s.payload);
    }
    // A view from parse_jpeg always has either a scan or ended_by_eoi; bytes after an end-of-image
    // are not written back.
    if (view.has_scan)
        out.add(view.after_scan_header);
    else if (view.ended_by_eoi)
        out.add_own({0xFF, k_eoi});
    return out;
}

std::vector<std::uint8_t> write_jpeg(const JpegView& view) { return jpeg_pieces(view).joined(); }

}  // namespace zelt::image_privacy

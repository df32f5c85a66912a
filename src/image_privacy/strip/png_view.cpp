/*
 * Splits a PNG into spans over its chunks and writes them back. parse_png checks the signature and
 * walks length-prefixed chunks until the first IEND. png_pieces writes the signature and each
 * remaining chunk's stored bytes, so erasing entries from chunks is the only change, and bytes
 * after IEND are dropped. Chunk CRCs are neither checked nor recomputed.
 */
#include "image_privacy/strip/png_view.hpp"

#include <algorithm>
#include <array>

namespace zelt::image_privacy {
namespace {
constexpr std::array<std::uint8_t, 8> k_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint32_t k_max_chunk_length = 0x7FFFFFFF;
}  // namespace

bool PngChunk::is_type(std::string_view type) const {
    // Bytes 4 to 7 of whole, after the length field, are the chunk type.
    return type.size() == 4 && std::equal(type.begin(), type.end(), whole.begin() + 4);
}

bool has_png_signature(std::span<const std::uint8_t> data) {
    return data.size() >= k_signature.size() && std::equal(k_signature.begin(), k_signature.end(), data.begin());
}

std::optional<PngView> parse_png(std::span<const std::uint8_t> data) {
    if (!has_png_signature(data)) return std::nullopt;
    PngView view;
    std::size_t pos = k_signature.size();
    while (true) {
        // 12 is the 4-byte length, the 4-byte type and the 4-byte CRC.
        if (data.size() - pos < 12) return std::nullopt;  // no IEND before the end
        std::uint32_t length = (std::uint32_t(data[pos]) << 24) | (std::uint32_t(data[pos + 1]) << 16) |
                               (std::uint32_t(data[pos + 2]) << 8) | data[pos + 3];
        if (length > k_max_chunk_length || length > data.size() - pos - 12) return std::nullopt;
        // Example: a length of 13 makes whole 25 bytes and data the 13 bytes that follow the
        // length and type.
        PngChunk chunk{data.subspan(pos, std::size_t(length) + 12), data.subspan(pos + 8, length)};
        view.chunks.push_back(chunk);
        pos += std::size_t(length) + 12;
        if (chunk.is_type("IEND")) return view;
    }
}

BytePieces png_pieces(const PngView& view) {
    BytePieces out;
    out.add(k_signature);
    for (const auto& c : view.chunks) out.add(c.whole);
    return out;
}

std::vector<std::uint8_t> write_png(const PngView& view) { return png_pieces(view).joined(); }

}  // namespace zelt::image_privacy

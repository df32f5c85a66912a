#pragma once
// A PNG as its signature and the chunks up to and including IEND.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "image_privacy/bytes/byte_pieces.hpp"

namespace zelt::image_privacy {

struct PngChunk {
    std::span<const std::uint8_t> whole;  // length, type, data and CRC as stored
    std::span<const std::uint8_t> data;
    bool is_type(std::string_view type) const;
};

struct PngView {
    std::vector<PngChunk> chunks;
};

std::optional<PngView> parse_png(std::span<const std::uint8_t> data);
bool has_png_signature(std::span<const std::uint8_t> data);

// The rebuilt file: the signature, then each chunk as stored.
BytePieces png_pieces(const PngView& view);
std::vector<std::uint8_t> write_png(const PngView& view);

}  // namespace zelt::image_privacy

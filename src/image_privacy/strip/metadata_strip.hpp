#pragma once
// The cleaned copy: a JPEG or PNG written without its EXIF segments or chunks,
// every other byte kept.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image_privacy/bytes/byte_pieces.hpp"
#include "lib/result.hpp"

namespace zelt::image_privacy {

enum class StripFormat { jpeg, png };

// The rebuilt image, or nullopt when the bytes do not parse as that format.
// The pieces point into `data`.
std::optional<BytePieces> without_exif_pieces(std::span<const std::uint8_t> data, StripFormat format);
std::optional<std::vector<std::uint8_t>> without_exif(std::span<const std::uint8_t> data, StripFormat format);

// Reads path whole, rebuilds it and replaces output_path (which may be path).
Status strip_image_metadata(const std::string& path, const std::string& output_path);

}  // namespace zelt::image_privacy

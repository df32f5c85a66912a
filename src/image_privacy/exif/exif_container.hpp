#pragma once
// Finds the EXIF block (the bytes from its TIFF header on) in a file's
// content. The container is recognised from the content, never the name.
// Readers walk the container's structure through a ByteSource and take only
// the block itself, so a file costs memory for its block, not for its size.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image_privacy/exif/exif_block.hpp"

namespace zelt::image_privacy {

class ByteSource;

enum class Container { tiff, jpeg, png, heif, webp };

// No block is taken larger than this (a JPEG's cannot exceed 64 KiB; cameras
// write a few KiB into the others): a larger one counts as damaged.
inline constexpr std::uint64_t k_max_exif_bytes = 16ull * 1024 * 1024;

struct LocatedExif {
    Container container;
    std::vector<std::uint8_t> block;
};

// Tried in the order TIFF, JPEG, PNG, HEIF, WebP; nullopt when the content is
// none of them or carries no EXIF block. A TIFF file is its own block, so the
// content is taken over rather than copied.
std::optional<LocatedExif> locate_exif(std::vector<std::uint8_t> content);

// The parsed block of a file, in the same order; a TIFF file's directories are
// read where they lie.
std::optional<ExifBlock> read_exif(ByteSource& file);

// The single readers, exposed for tests and fuzzing.
std::optional<std::vector<std::uint8_t>> exif_in_jpeg(ByteSource& content);
std::optional<std::vector<std::uint8_t>> exif_in_png(ByteSource& content);
std::optional<std::vector<std::uint8_t>> exif_in_heif(ByteSource& content);
std::optional<std::vector<std::uint8_t>> exif_in_webp(ByteSource& content);
std::optional<std::vector<std::uint8_t>> exif_in_jpeg(std::span<const std::uint8_t> content);
std::optional<std::vector<std::uint8_t>> exif_in_png(std::span<const std::uint8_t> content);
std::optional<std::vector<std::uint8_t>> exif_in_heif(std::span<const std::uint8_t> content);
std::optional<std::vector<std::uint8_t>> exif_in_webp(std::span<const std::uint8_t> content);

bool looks_like_tiff(ByteSource& content);
bool looks_like_heif(ByteSource& content);
bool looks_like_webp(ByteSource& content);

}  // namespace zelt::image_privacy

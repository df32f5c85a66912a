#pragma once
// Finds the EXIF block (the bytes from its TIFF header on) in a file's
// content. The container is recognised from the content, never the name.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zelt::image_privacy {

enum class Container { tiff, jpeg, png, heif, webp };

struct LocatedExif {
    Container container;
    std::vector<std::uint8_t> block;
};

// Tried in the order TIFF, JPEG, PNG, HEIF, WebP; nullopt when the content is
// none of them or carries no EXIF block. A TIFF file is its own block, so the
// content is taken over rather than copied.
std::optional<LocatedExif> locate_exif(std::vector<std::uint8_t> content);

// The single readers, exposed for tests and fuzzing.
std::optional<std::span<const std::uint8_t>> exif_in_jpeg(std::span<const std::uint8_t> content);
std::optional<std::span<const std::uint8_t>> exif_in_png(std::span<const std::uint8_t> content);
// HEIF items may be stored in several extents, hence a copy.
std::optional<std::vector<std::uint8_t>> exif_in_heif(std::span<const std::uint8_t> content);
std::optional<std::span<const std::uint8_t>> exif_in_webp(std::span<const std::uint8_t> content);

bool looks_like_tiff(std::span<const std::uint8_t> content);
bool looks_like_heif(std::span<const std::uint8_t> content);
bool looks_like_webp(std::span<const std::uint8_t> content);

}  // namespace zelt::image_privacy

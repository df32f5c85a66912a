#pragma once
// Whole-file reads, and writes that replace a file only once the new content
// is complete on disk.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace zelt::image_privacy {

// The error is the operating system's text ("No such file or directory").
Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path);
// Everything from an open descriptor's current position on.
Result<std::vector<std::uint8_t>> read_to_end(int fd);

struct ReplaceFailure {
    enum class Stage { create, write } stage;
    std::string text;
};

// Writes bytes to a temporary file beside the target and renames it over the
// target; on any failure the target is untouched and the temporary removed.
// A symbolic link is written through, an existing file keeps its permissions.
std::optional<ReplaceFailure> replace_file(const std::string& target, std::span<const std::uint8_t> bytes);
// The same for content given as pieces, written in order.
std::optional<ReplaceFailure> replace_file(const std::string& target,
                                           std::span<const std::span<const std::uint8_t>> pieces);

std::string os_error_text(int error);

}  // namespace zelt::image_privacy

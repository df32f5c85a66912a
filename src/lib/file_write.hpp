#pragma once
// Writing bytes to descriptors and files.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "lib/result.hpp"

namespace zelt {

// Content given as pieces of existing buffers, written in order.
using ByteSpans = std::span<const std::span<const std::uint8_t>>;

// Writes every byte, resuming after interruptions and short writes. The error
// is the operating system's text.
Status write_all(int fd, std::span<const std::uint8_t> bytes);
// The same with gathered writes, as many pieces per call as the kernel takes.
Status write_all(int fd, ByteSpans pieces);

struct ReplaceFailure {
    enum class Stage { create, write } stage;
    std::string text;  // the operating system's text
};

// Writes the bytes as the whole content of the file at path, creating it or
// replacing it. A regular file is replaced through a temporary file beside it,
// renamed over it only once complete, so a failed write never leaves it
// damaged; it keeps its mode, and a symbolic link is written through. A
// device or pipe is written to. A target the caller may not write, or a
// folder, is refused before anything is written (stage create).
// `mode_bound`, when given, bounds the permission bits: a new file takes them
// less the user's umask (user_umask), a replaced one keeps only those of its
// own within them.
std::optional<ReplaceFailure> replace_file(const std::string& path, std::span<const std::uint8_t> bytes,
                                           std::optional<mode_t> mode_bound = std::nullopt);
std::optional<ReplaceFailure> replace_file(const std::string& path, ByteSpans pieces,
                                           std::optional<mode_t> mode_bound = std::nullopt);

// Makes the file at path with the bytes and exactly mode, whole or not at all
// (a temporary file beside it, synced, then given the name), and only where
// nothing has that name yet: true when made, false when the name was taken
// (nothing written), an error (the operating system's text) otherwise. For a
// file made once and never changed, such as a key.
Result<bool> create_file_once(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode);

// The steps of a write through a temporary file, each reported once it is
// done, so a test can end the process at any of them.
enum class WriteStep { temporary_made, written, synced, named };
using WriteStepObserver = void (*)(WriteStep);
// Set while the process has one thread; nullptr stops it.
void observe_write_steps(WriteStepObserver observer);

}  // namespace zelt

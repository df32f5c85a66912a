#pragma once
// The layout the build-time packer writes: one blob of brotli streams and a
// table of where each file's stream lies in it.
#include <cstddef>
#include <cstdint>

namespace zelt::shell {

struct EmbeddedFileRecord {
    const char* path;  // "/" separators, leading "/"
    std::uint64_t offset;
    std::uint64_t compressed_size;
    std::uint64_t original_size;
};

struct EmbeddedBlob {
    const unsigned char* data;
    std::uint64_t size;
    const EmbeddedFileRecord* records;
    std::size_t count;
};

// Defined by the generated source of this build.
EmbeddedBlob embedded_blob();

}  // namespace zelt::shell

#pragma once
#include <cstdint>
#include <string>

#include "lib/result.hpp"

namespace zelt::virustotal {

struct FileDigest {
    std::string sha256_hex;  // 64 lower-case hexadecimal characters
    std::uint64_t size = 0;  // bytes read
};

// Streams the file in 8 KiB pieces through SHA-256, in constant memory. Fails
// with the file system's own text, or "Not a regular file" for anything but a
// regular file or a directory.
Result<FileDigest> hash_file_sha256(const std::string& path);

// The whole file, for an upload. Fails with the file system's own text.
Result<std::string> read_whole_file(const std::string& path);

}  // namespace zelt::virustotal

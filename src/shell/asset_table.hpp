#pragma once
// The interface's files as the page's origin serves them: compressed in memory,
// decompressed anew for each request.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/result.hpp"
#include "shell/embedded_files.hpp"

namespace zelt::shell {

struct StoredFile {
    std::span<const unsigned char> compressed;
    std::uint64_t original_size = 0;
};

struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
};

class AssetTable {
public:
    // Every record must lie inside the blob; a table pointing outside is refused
    // whole rather than served in part.
    static Result<AssetTable> from_blob(const EmbeddedBlob& blob);

    void add(std::string key, StoredFile file) { m_files.insert_or_assign(std::move(key), file); }
    std::size_t size() const noexcept { return m_files.size(); }

    // The decompressed bytes; nullopt when absent or when the stream is damaged.
    std::optional<std::string> read(std::string_view key) const;

    // Answers a request path: the path itself, then ".html", then "/index.html",
    // then the root page; a 500 only when even the root page is missing.
    AssetResponse answer(std::string_view request_path, std::string_view origin) const;

private:
    std::unordered_map<std::string, StoredFile> m_files;
};

// From the bytes when they tell (images, fonts, audio), else from the extension.
std::string content_type_for(std::string_view path, std::string_view bytes);

}  // namespace zelt::shell

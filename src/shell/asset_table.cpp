#include "shell/asset_table.hpp"

#include <algorithm>
#include <array>

#include <brotli/decode.h>

#include "lib/text.hpp"

namespace zelt::shell {
namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
}

// Only signatures that cannot be mistaken for text: a script or stylesheet is
// never sniffed, its extension decides.
std::optional<std::string> sniff(std::string_view b) {
    using namespace std::string_view_literals;
    if (starts_with_bytes(b, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (starts_with_bytes(b, "\xff\xd8\xff"sv)) return "image/jpeg";
    if (starts_with_bytes(b, "GIF87a"sv) || starts_with_bytes(b, "GIF89a"sv)) return "image/gif";
    if (starts_with_bytes(b, "RIFF"sv) && starts_with_bytes(b, "WEBP"sv, 8)) return "image/webp";
    if (starts_with_bytes(b, "RIFF"sv) && starts_with_bytes(b, "WAVE"sv, 8)) return "audio/wav";
    if (starts_with_bytes(b, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
    if (starts_with_bytes(b, "ID3"sv)) return "audio/mpeg";
    if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xff &&
        (static_cast<unsigned char>(b[1]) & 0xe0) == 0xe0 && (static_cast<unsigned char>(b[1]) & 0x06) != 0 &&
        static_cast<unsigned char>(b[1]) != 0xfe)  // not a UTF-16 mark
        return "audio/mpeg";
    if (starts_with_bytes(b, "OggS"sv)) return "audio/ogg";
    if (starts_with_bytes(b, "fLaC"sv)) return "audio/flac";
    if (starts_with_bytes(b, "wOFF"sv)) return "font/woff";
    if (starts_with_bytes(b, "wOF2"sv)) return "font/woff2";
    if (starts_with_bytes(b, "%PDF-"sv)) return "application/pdf";
    if (starts_with_bytes(b, "ftyp"sv, 4)) {
        if (starts_with_bytes(b, "avif"sv, 8)) return "image/avif";
        if (starts_with_bytes(b, "heic"sv, 8) || starts_with_bytes(b, "heix"sv, 8)) return "image/heic";
        return "video/mp4";
    }
    return std::nullopt;
}

std::string by_extension(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> table{{
        {".js", "text/javascript"},    {".mjs", "text/javascript"},  {".css", "text/css"},
        {".html", "text/html"},        {".htm", "text/html"},        {".svg", "image/svg+xml"},
        {".json", "application/json"}, {".map", "application/json"}, {".txt", "text/plain"},
        {".png", "image/png"},         {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},         {".webp", "image/webp"},      {".ico", "image/vnd.microsoft.icon"},
        {".mp3", "audio/mpeg"},        {".wav", "audio/wav"},        {".woff", "font/woff"},
        {".woff2", "font/woff2"},      {".ttf", "font/ttf"},         {".otf", "font/otf"},
        {".wasm", "application/wasm"},
    }};
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    const std::string ext = ascii_lower(name.substr(dot));
    for (const auto& [e, type] : table)
        if (e == ext) return std::string(type);
    return "application/octet-stream";
}

}  // namespace

std::string content_type_for(std::string_view path, std::string_view bytes) {
    if (auto sniffed = sniff(bytes)) return *sniffed;
    return by_extension(path);
}

Result<AssetTable> AssetTable::from_blob(const EmbeddedBlob& blob) {
    AssetTable table;
    for (std::size_t i = 0; i < blob.count; ++i) {
        const auto& r = blob.records[i];
        if (r.path == nullptr || r.path[0] == '\0') continue;  // the placeholder of an empty table
        if (r.offset > blob.size || r.compressed_size > blob.size - r.offset)
            return fail(std::string("embedded file lies outside its blob: ") + r.path);
        table.add(r.path,
                  StoredFile{{blob.data + r.offset, static_cast<std::size_t>(r.compressed_size)}, r.original_size});
    }
    return table;
}

std::optional<std::string> AssetTable::read(std::string_view key) const {
    auto it = m_files.find(std::string(key));
    if (it == m_files.end()) return std::nullopt;
    const StoredFile& f = it->second;
    std::string out;
    out.resize(static_cast<std::size_t>(f.original_size));
    std::size_t decoded = out.size();
    auto status = BrotliDecoderDecompress(f.compressed.size(), f.compressed.data(), &decoded,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != out.size()) return std::nullopt;
    return out;
}

AssetResponse AssetTable::answer(std::string_view request_path, std::string_view origin) const {
    std::string path(request_path);
    if (path.empty() || path == "/") path = "/index.html";
    if (path.front() != '/') path.insert(path.begin(), '/');

    std::string nested = path.back() == '/' ? path + "index.html" : path + "/index.html";
    const std::array<std::string, 4> candidates{path, path + ".html", nested, "/index.html"};
    for (const auto& key : candidates) {
        auto bytes = read(key);
        if (!bytes) continue;
        AssetResponse r;
        r.content_type = content_type_for(key, *bytes);
        r.body = std::move(*bytes);
        r.headers = {{"Content-Type", r.content_type}, {"Access-Control-Allow-Origin", std::string(origin)}};
        return r;
    }
    AssetResponse missing;
    missing.status = 500;
    missing.content_type = "text/plain";
    missing.body = "asset not found: " + path;
    missing.headers = {{"Content-Type", missing.content_type}, {"Access-Control-Allow-Origin", std::string(origin)}};
    return missing;
}

}  // namespace zelt::shell

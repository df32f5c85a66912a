/*
 * Finds the EXIF block inside TIFF, JPEG, PNG, HEIF or WebP content. locate_exif picks the
 * container from the leading bytes, then a per-format reader returns the bytes from the TIFF
 * header on. JPEG and PNG use the parsed segment and chunk views, WebP walks the RIFF chunks, and
 * HEIF reads the meta, iinf, iloc and idat boxes to find and gather the "Exif" item. The span
 * readers return views into the content, so locate_exif copies them out. HEIF already yields its
 * own vector.
 */
#include "image_privacy/exif_container.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "image_privacy/jpeg_view.hpp"
#include "image_privacy/png_view.hpp"

namespace zelt::image_privacy {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::array<std::uint8_t, 6> k_exif_prefix = {'E', 'x', 'i', 'f', 0, 0};

// Some writers put the JPEG-style prefix in front of the TIFF header.
Bytes without_exif_prefix(Bytes b) {
    // Only the exact six bytes "Exif\0\0" are stripped; any other start comes back unchanged.
    if (b.size() >= 6 && std::equal(k_exif_prefix.begin(), k_exif_prefix.end(), b.begin())) return b.subspan(6);
    return b;
}

bool tag_is(Bytes b, std::size_t at, std::string_view tag) {
    // False when the tag would run past the end, so callers may probe any offset.
    return b.size() >= at + tag.size() && std::equal(tag.begin(), tag.end(), b.begin() + at);
}

// Big-endian read of n bytes with no bounds check. n = 0 gives 0, which Cursor relies on for
// absent iloc fields.
std::uint64_t be(Bytes b, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | b[at + i];
    return v;
}
std::uint32_t le32(Bytes b, std::size_t at) {
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
           (std::uint32_t(b[at + 3]) << 24);
}

// ---- ISO base media file format boxes ----

struct Box {
    std::array<char, 4> type{};
    Bytes body;  // after the header
};

// Reads the boxes laid one after another in `area`; nullopt on any box that
// does not fit.
std::optional<std::vector<Box>> boxes_in(Bytes area) {
    std::vector<Box> out;
    std::size_t pos = 0;
    while (pos < area.size()) {
        if (area.size() - pos < 8) return std::nullopt;
        std::uint64_t size = be(area, pos, 4);
        std::size_t header = 8;
        // Size 1 means a 64-bit size follows the type, and size 0 means the box runs to the end of
        // area: at pos 20 of 100 bytes that is 80.
        if (size == 1) {
            if (area.size() - pos < 16) return std::nullopt;
            size = be(area, pos + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = area.size() - pos;
        }
        // Rejecting sizes below the header stops a box that does not cover itself, and the upper
        // bound keeps pos from passing the area's end.
        if (size < header || size > area.size() - pos) return std::nullopt;
        Box box;
        std::memcpy(box.type.data(), area.data() + pos + 4, 4);
        box.body = area.subspan(pos + header, static_cast<std::size_t>(size - header));
        out.push_back(box);
        pos += static_cast<std::size_t>(size);
    }
    return out;
}

const Box* find_box(const std::vector<Box>& boxes, std::string_view type) {
    for (const auto& b : boxes)
        if (std::string_view(b.type.data(), 4) == type) return &b;
    return nullptr;
}

// The item id of the first item info entry of type "Exif".
std::optional<std::uint32_t> exif_item_id(Bytes iinf) {
    if (iinf.size() < 4) return std::nullopt;
    // iinf is a full box: 4 bytes of version and flags, then an entry count of 2 bytes in version
    // 0 or 4 bytes otherwise.
    std::size_t pos = iinf[0] == 0 ? 6 : 8;
    if (iinf.size() < pos) return std::nullopt;
    auto entries = boxes_in(iinf.subspan(pos));
    if (!entries) return std::nullopt;
    for (const auto& e : *entries) {
        if (std::string_view(e.type.data(), 4) != "infe" || e.body.size() < 4) continue;
        std::uint8_t version = e.body[0];
        // Only infe versions 2 and up are read for an item type; older entries are skipped.
        if (version < 2) continue;
        std::size_t id_size = version == 2 ? 2 : 4;
        // After version and flags (4), item id (2 or 4) and protection index (2) comes the type:
        // at byte 8 in version 2 and byte 10 otherwise.
        std::size_t type_at = 4 + id_size + 2;
        if (e.body.size() < type_at + 4) continue;
        if (tag_is(e.body, type_at, "Exif")) return static_cast<std::uint32_t>(be(e.body, 4, id_size));
    }
    return std::nullopt;
}

// Reads big-endian fields in sequence. The first short read clears ok, and every later take
// returns 0 without moving, so a loop can read on and test ok once. take(0) always succeeds.
struct Cursor {
    Bytes b;
    std::size_t pos = 0;
    bool ok = true;
    std::uint64_t take(std::size_t n) {
        if (!ok || b.size() - pos < n) {
            ok = false;
            return 0;
        }
        auto v = be(b, pos, n);
        pos += n;
        return v;
    }
};

// iloc field sizes are in bytes; only 0, 4 or 8 are allowed.
bool valid_field_size(std::uint64_t n) { return n == 0 || n == 4 || n == 8; }

// Gathers the item's extents from the file (construction 0) or the idat box (1).
std::optional<std::vector<std::uint8_t>> item_data(Bytes iloc, std::uint32_t item, Bytes file, Bytes idat) {
    Cursor c{iloc};
    std::uint64_t version = c.take(1);
    c.take(3);
    std::uint64_t sizes = c.take(1);
    std::uint64_t sizes2 = c.take(1);
    // Two bytes pack four nibbles: offset, length, base-offset and index sizes. 0x44 0x00 means
    // 4-byte offsets and lengths, with no base offset and no index.
    std::uint64_t offset_size = sizes >> 4, length_size = sizes & 0x0F, base_size = sizes2 >> 4;
    std::uint64_t index_size = (version == 1 || version == 2) ? (sizes2 & 0x0F) : 0;
    if (version > 2 || !valid_field_size(offset_size) || !valid_field_size(length_size) ||
        !valid_field_size(base_size) || !valid_field_size(index_size))
        return std::nullopt;
    std::uint64_t count = c.take(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < count && c.ok; ++i) {
        std::uint64_t id = c.take(version < 2 ? 2 : 4);
        // Versions 1 and 2 carry the construction method in the low nibble of a 16-bit field;
        // version 0 always uses the file.
        std::uint64_t method = version >= 1 ? (c.take(2) & 0x0F) : 0;
        std::uint64_t data_ref = c.take(2);
        std::uint64_t base = c.take(base_size);
        std::uint64_t extents = c.take(2);
        std::vector<std::uint8_t> out;
        // Entries differ in length, so every item's fields are read through even when not wanted.
        // Only the requested item, with data_ref 0 and method 0 or 1, is gathered, and the first
        // such entry decides the result.
        bool usable = id == item && data_ref == 0 && (method == 0 || method == 1);
        Bytes source = method == 1 ? idat : file;
        for (std::uint64_t k = 0; k < extents && c.ok; ++k) {
            c.take(index_size);
            std::uint64_t off = c.take(offset_size);
            std::uint64_t len = c.take(length_size);
            if (!usable) continue;
            std::uint64_t start = base + off;
            // start < base catches base + off wrapping around 64 bits.
            if (start < base || start > source.size()) return std::nullopt;
            if (len == 0) len = source.size() - start;
            // A length of 0 has already become "to the end of source". The running total is capped
            // at the file's size, so many extents cannot gather more than the file holds.
            if (len > source.size() - start || out.size() + len > file.size()) return std::nullopt;
            out.insert(out.end(), source.begin() + start, source.begin() + start + len);
        }
        if (!c.ok) return std::nullopt;
        if (usable) return out;
    }
    return std::nullopt;
}

}  // namespace

bool looks_like_tiff(Bytes c) {
    return c.size() >= 4 && ((c[0] == 'I' && c[1] == 'I' && c[2] == 0x2A && c[3] == 0) ||
                             (c[0] == 'M' && c[1] == 'M' && c[2] == 0 && c[3] == 0x2A));
}

bool looks_like_heif(Bytes c) {
    // The first box must be an ftyp of at least 16 bytes lying inside the content. Brands are
    // matched at 8 (the major brand) and from 16 on (the compatible ones).
    if (!tag_is(c, 4, "ftyp") || c.size() < 16) return false;
    std::uint64_t size = be(c, 0, 4);
    if (size < 16 || size > c.size()) return false;
    static constexpr std::array<std::string_view, 8> k_brands = {"heic", "heix", "heim", "heis",
                                                                 "hevc", "hevx", "mif1", "msf1"};
    for (std::size_t at = 8; at + 4 <= size; at += 4) {
        if (at == 12) continue;  // minor version
        for (auto brand : k_brands)
            if (tag_is(c, at, brand)) return true;
    }
    return false;
}

bool looks_like_webp(Bytes c) { return tag_is(c, 0, "RIFF") && tag_is(c, 8, "WEBP"); }

std::optional<Bytes> exif_in_jpeg(Bytes content) {
    auto view = parse_jpeg(content);
    if (!view) return std::nullopt;
    for (const auto& s : view->segments)
        if (is_exif_segment(s)) return s.payload.subspan(6);
    return std::nullopt;
}

std::optional<Bytes> exif_in_png(Bytes content) {
    auto view = parse_png(content);
    if (!view) return std::nullopt;
    for (const auto& c : view->chunks)
        if (c.is_type("eXIf")) return without_exif_prefix(c.data);
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> exif_in_heif(Bytes content) {
    if (!looks_like_heif(content)) return std::nullopt;
    auto top = boxes_in(content);
    if (!top) return std::nullopt;
    const Box* meta = find_box(*top, "meta");
    if (!meta || meta->body.size() < 4) return std::nullopt;
    auto children = boxes_in(meta->body.subspan(4));
    if (!children) return std::nullopt;
    const Box* iinf = find_box(*children, "iinf");
    const Box* iloc = find_box(*children, "iloc");
    const Box* idat = find_box(*children, "idat");
    if (!iinf || !iloc) return std::nullopt;
    auto id = exif_item_id(iinf->body);
    if (!id) return std::nullopt;
    auto data = item_data(iloc->body, *id, content, idat ? idat->body : Bytes{});
    // The item starts with the offset of the TIFF header past this word.
    if (!data || data->size() < 4) return std::nullopt;
    // The item's bytes 00 00 00 06, "Exif\0\0", then the header give skip 6, and 10 bytes are
    // erased.
    std::uint64_t skip = be(*data, 0, 4);
    if (skip > data->size() - 4) return std::nullopt;
    data->erase(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(4 + skip));
    return data;
}

std::optional<Bytes> exif_in_webp(Bytes content) {
    if (!looks_like_webp(content) || content.size() < 12) return std::nullopt;
    // The RIFF size counts from byte 8, so chunks end at size + 8, clipped to the content: size
    // 100 in 50 bytes gives end 50.
    std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(le32(content, 4)) + 8, content.size());
    std::size_t pos = 12;
    while (pos <= end && end - pos >= 8) {
        std::uint32_t size = le32(content, pos + 4);
        // One chunk overrunning the end fails the whole search.
        if (size > end - pos - 8) return std::nullopt;
        if (tag_is(content, pos, "EXIF")) return without_exif_prefix(content.subspan(pos + 8, size));
        // Chunks are padded to even length, so a 5-byte chunk advances 14.
        pos += 8 + std::size_t(size) + (size & 1);
        if (pos >= end) break;
    }
    return std::nullopt;
}

std::optional<LocatedExif> locate_exif(std::vector<std::uint8_t> content) {
    Bytes c(content);
    // Copies a found span into owned storage, since c views content, which dies with this call.
    auto copy = [](Container k, std::optional<Bytes> b) -> std::optional<LocatedExif> {
        if (!b) return std::nullopt;
        return LocatedExif{k, std::vector<std::uint8_t>(b->begin(), b->end())};
    };
    if (looks_like_tiff(c)) return LocatedExif{Container::tiff, std::move(content)};
    // A JPEG start of image decides the format. A JPEG without EXIF gives nullopt without trying
    // the other readers.
    if (c.size() >= 2 && c[0] == 0xFF && c[1] == 0xD8) return copy(Container::jpeg, exif_in_jpeg(c));
    if (has_png_signature(c)) return copy(Container::png, exif_in_png(c));
    if (looks_like_heif(c)) {
        auto data = exif_in_heif(c);
        if (!data) return std::nullopt;
        return LocatedExif{Container::heif, std::move(*data)};
    }
    if (looks_like_webp(c)) return copy(Container::webp, exif_in_webp(c));
    return std::nullopt;
}

}  // namespace zelt::image_privacy

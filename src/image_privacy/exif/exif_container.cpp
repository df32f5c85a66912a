/*
 * Finds the EXIF block inside an image file and hands it to ExifBlock. The container is recognised
 * by its first bytes as TIFF, JPEG, PNG, HEIF or WebP. Each container walker reads only segment,
 * chunk or box headers through a ByteSource until it knows where the block lies, and block_at then
 * reads it whole under k_max_exif_bytes. The span overloads wrap a buffer in a SpanSource and take
 * the same path. locate_exif returns the raw block with its container, while read_exif parses it.
 * A TIFF file is itself the block, so read_exif parses it in place under a byte budget.
 */
#include "image_privacy/exif/exif_container.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string_view>

#include "image_privacy/bytes/byte_source.hpp"

namespace zelt::image_privacy {
namespace {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

// The six bytes "Exif\0\0" that precede the TIFF header in a JPEG APP1 segment.
constexpr std::array<std::uint8_t, 6> k_exif_prefix = {'E', 'x', 'i', 'f', 0, 0};

bool starts_with_exif_prefix(View b) {
    return b.size() >= 6 && std::equal(k_exif_prefix.begin(), k_exif_prefix.end(), b.begin());
}

// Some writers put the JPEG-style prefix in front of the TIFF header.
Bytes without_exif_prefix(Bytes b) {
    if (starts_with_exif_prefix(b)) b.erase(b.begin(), b.begin() + 6);
    return b;
}

bool tag_is(View b, std::size_t at, std::string_view tag) {
    return b.size() >= at + tag.size() &&
           std::equal(tag.begin(), tag.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Reads n bytes as a big-endian number; n = 0 gives 0 without touching b, which zero-width iloc
// fields rely on.
std::uint64_t be(View b, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | b[at + i];
    return v;
}
// Little-endian 32-bit read, used for RIFF chunk sizes.
std::uint32_t le32(View b, std::size_t at) {
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
           (std::uint32_t(b[at + 3]) << 24);
}

// A block read whole, when the source holds it and it is not over the cap.
std::optional<Bytes> block_at(ByteSource& s, std::uint64_t pos, std::uint64_t len) {
    // The cap is checked before reading, so a length taken from a header cannot make the reader
    // allocate more than a block may hold.
    if (len > k_max_exif_bytes) return std::nullopt;
    return s.bytes(pos, len);
}

// ---- JPEG: markers up to the first scan ----

constexpr std::uint8_t k_sos = 0xDA, k_eoi = 0xD9, k_app1 = 0xE1;
// Markers without a length field: 0x01 and 0xD0 to 0xD8, which include the restart markers and
// SOI.
bool stand_alone(std::uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD8); }

// The first position at or after pos whose byte is (or, with `equal` false,
// is not) `value`; the source's size when there is none.
std::uint64_t scan_for(ByteSource& s, std::uint64_t pos, std::uint8_t value, bool equal) {
    // Reads in chunks of up to 1 KiB; a failed read answers the source's size, which ends the
    // caller's search as if the byte were never found.
    std::array<std::uint8_t, 1024> buf;
    while (pos < s.size()) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), s.size() - pos));
        if (!s.read(pos, {buf.data(), n})) return s.size();
        for (std::size_t i = 0; i < n; ++i)
            if ((buf[i] == value) == equal) return pos + i;
        pos += n;
    }
    return s.size();
}

// ---- ISO base media file format boxes ----

struct Box {
    std::array<char, 4> type{};
    std::uint64_t body = 0;  // position after the header
    std::uint64_t body_size = 0;
    bool is(std::string_view t) const { return std::string_view(type.data(), 4) == t; }
};

// Walks the boxes laid one after another in [begin, end), each consuming at
// least its 8-byte header; false on any box that does not fit. `each` may
// stop the walk early by answering false.
bool walk_boxes(ByteSource& s, std::uint64_t begin, std::uint64_t end, const std::function<bool(const Box&)>& each) {
    std::uint64_t pos = begin;
    while (pos < end) {
        std::array<std::uint8_t, 16> h{};
        // Only the first 8 bytes of h are read here; the other 8 are for a 64-bit size.
        if (end - pos < 8 || !s.read(pos, {h.data(), 8})) return false;
        std::uint64_t size = be(h, 0, 4);
        std::uint64_t header = 8;
        // A size of 1 means a 64-bit size follows the type, and the header grows to 16 bytes.
        if (size == 1) {
            if (end - pos < 16 || !s.read(pos + 8, {h.data() + 8, 8})) return false;
            size = be(h, 8, 8);
            header = 16;
        } else if (size == 0) {
            // A size of 0 means the box runs to the end of the range.
            size = end - pos;
        }
        // size < header refuses a box that would not advance past its own header, so every pass
        // moves pos forward and the loop ends. A declared size of 4 is refused.
        if (size < header || size > end - pos) return false;
        Box box;
        std::memcpy(box.type.data(), h.data() + 4, 4);
        box.body = pos + header;
        box.body_size = size - header;
        // Stopping early on request still counts as an undamaged walk.
        if (!each(box)) return true;
        pos += size;
    }
    return true;
}

// The first box of each wanted type among those in [begin, end); nullopt
// when the run of boxes is damaged.
template <std::size_t N>
std::optional<std::array<std::optional<Box>, N>> first_boxes(ByteSource& s, std::uint64_t begin, std::uint64_t end,
                                                             const std::array<std::string_view, N>& types) {
    std::array<std::optional<Box>, N> found;
    // Every box in the run is visited even after all types are found, so damage anywhere in it
    // refuses the whole result.
    bool whole = walk_boxes(s, begin, end, [&](const Box& b) {
        for (std::size_t i = 0; i < N; ++i)
            if (!found[i] && b.is(types[i])) found[i] = b;
        return true;
    });
    if (!whole) return std::nullopt;
    return found;
}

// The item id of the first item info entry of type "Exif".
std::optional<std::uint32_t> exif_item_id(View iinf) {
    if (iinf.size() < 4) return std::nullopt;
    // iinf is a full box: version and flags take 4 bytes, then the entry count takes 2 bytes for
    // version 0 or 4 bytes otherwise, so entries start at 6 or 8.
    std::size_t pos = iinf[0] == 0 ? 6 : 8;
    if (iinf.size() < pos) return std::nullopt;
    SpanSource entries(iinf);
    std::optional<std::uint32_t> id;
    bool whole = walk_boxes(entries, pos, iinf.size(), [&](const Box& e) {
        if (!e.is("infe") || e.body_size < 4) return true;
        View body = iinf.subspan(static_cast<std::size_t>(e.body), static_cast<std::size_t>(e.body_size));
        // An infe body begins with version and flags (4 bytes), the item id (2 bytes in version 2,
        // 4 in later versions) and a 2-byte protection index. For version 2 the item type is read
        // at 4 + 2 + 2 = 8; versions below 2 carry no type and are passed over.
        std::uint8_t version = body[0];
        if (version < 2) return true;
        std::size_t id_size = version == 2 ? 2 : 4;
        std::size_t type_at = 4 + id_size + 2;
        if (body.size() < type_at + 4 || !tag_is(body, type_at, "Exif")) return true;
        id = static_cast<std::uint32_t>(be(body, 4, id_size));
        // Answering false stops the walk at the first Exif entry; walk_boxes still reports the
        // walk as whole.
        return false;
    });
    if (!whole) return std::nullopt;
    return id;
}

// Reads big-endian fields in sequence. After the first short read ok stays false and every later
// take answers 0, so a run of takes needs only one check of ok at its end.
struct Cursor {
    View b;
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
    void skip(std::uint64_t n) {
        if (!ok || b.size() - pos < n) {
            ok = false;
            return;
        }
        pos += static_cast<std::size_t>(n);
    }
};

// iloc allows only fields of 0, 4 or 8 bytes.
bool valid_field_size(std::uint64_t n) { return n == 0 || n == 4 || n == 8; }

struct Range {
    std::uint64_t pos = 0;
    std::uint64_t size = 0;
};

// Gathers the item's extents from the file (construction 0) or the idat box
// (1). Fields may be zero bytes wide, so another item's extents are skipped
// in one step rather than walked.
std::optional<Bytes> item_data(View iloc, std::uint32_t item, ByteSource& file, Range idat) {
    Cursor c{iloc};
    std::uint64_t version = c.take(1);
    c.take(3);
    std::uint64_t sizes = c.take(1);
    std::uint64_t sizes2 = c.take(1);
    // The high and low nibbles of the first size byte give the offset and length widths. The high
    // nibble of the second byte gives the base width; its low nibble is the index width only in
    // versions 1 and 2.
    std::uint64_t offset_size = sizes >> 4, length_size = sizes & 0x0F, base_size = sizes2 >> 4;
    std::uint64_t index_size = (version == 1 || version == 2) ? (sizes2 & 0x0F) : 0;
    if (version > 2 || !valid_field_size(offset_size) || !valid_field_size(length_size) ||
        !valid_field_size(base_size) || !valid_field_size(index_size))
        return std::nullopt;
    const std::uint64_t extent_size = index_size + offset_size + length_size;
    // Item counts and ids are 16-bit before version 2 and 32-bit from version 2 on.
    std::uint64_t count = c.take(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < count && c.ok; ++i) {
        std::uint64_t id = c.take(version < 2 ? 2 : 4);
        // The construction method exists only from version 1; its low 4 bits are used.
        std::uint64_t method = version >= 1 ? (c.take(2) & 0x0F) : 0;
        std::uint64_t data_ref = c.take(2);
        std::uint64_t base = c.take(base_size);
        std::uint64_t extents = c.take(2);
        if (!c.ok) return std::nullopt;
        // Entries for other items, for data outside this file (data_ref != 0) or for other methods
        // are skipped in one step. When every field width is 0, extent_size is 0 and nothing is
        // skipped.
        if (id != item || data_ref != 0 || (method != 0 && method != 1)) {
            c.skip(extents * extent_size);
            continue;
        }
        // Method 1 offsets count from the start of the idat body; method 0 offsets count from the
        // start of the file.
        const Range source = method == 1 ? idat : Range{0, file.size()};
        Bytes out;
        for (std::uint64_t k = 0; k < extents; ++k) {
            c.take(index_size);
            std::uint64_t off = c.take(offset_size);
            std::uint64_t len = c.take(length_size);
            if (!c.ok) return std::nullopt;
            // start < base catches base + off wrapping around 64 bits.
            std::uint64_t start = base + off;
            if (start < base || start > source.size) return std::nullopt;
            // A length of 0 means the extent runs to the end of its source.
            if (len == 0) len = source.size - start;
            // An item is never larger than the file, nor than a block may be.
            if (len > source.size - start || len > file.size() - out.size() || len > k_max_exif_bytes - out.size())
                return std::nullopt;
            const std::size_t at = out.size();
            out.resize(at + static_cast<std::size_t>(len));
            // source.pos is added, so an idat extent is read from the file at the idat body plus
            // its offset.
            if (!file.read(source.pos + start, {out.data() + at, static_cast<std::size_t>(len)})) return std::nullopt;
        }
        // Only the first matching entry counts; its extents are joined in order.
        return out;
    }
    return std::nullopt;
}

}  // namespace

bool looks_like_tiff(ByteSource& s) {
    std::array<std::uint8_t, 4> c{};
    if (!s.read(0, c)) return false;
    return (c[0] == 'I' && c[1] == 'I' && c[2] == 0x2A && c[3] == 0) ||
           (c[0] == 'M' && c[1] == 'M' && c[2] == 0 && c[3] == 0x2A);
}

bool looks_like_heif(ByteSource& s) {
    std::array<std::uint8_t, 8> h{};
    // A size of at least 16 bytes is needed for the ftyp header, the major brand and the minor
    // version.
    if (s.size() < 16 || !s.read(0, h) || !tag_is(h, 4, "ftyp")) return false;
    std::uint64_t size = be(h, 0, 4);
    if (size < 16 || size > s.size()) return false;
    // Brands past the first 4 KiB are not looked at: no file lists that many.
    auto ftyp = s.bytes(0, std::min<std::uint64_t>(size, 4096));
    if (!ftyp) return false;
    static constexpr std::array<std::string_view, 8> k_brands = {"heic", "heix", "heim", "heis",
                                                                 "hevc", "hevx", "mif1", "msf1"};
    // The major brand is at 8 and the compatible brands start at 16; the minor version at 12 is
    // not a brand.
    for (std::size_t at = 8; at + 4 <= ftyp->size(); at += 4) {
        if (at == 12) continue;  // minor version
        for (auto brand : k_brands)
            if (tag_is(*ftyp, at, brand)) return true;
    }
    return false;
}

bool looks_like_webp(ByteSource& s) {
    std::array<std::uint8_t, 12> h{};
    return s.read(0, h) && tag_is(h, 0, "RIFF") && tag_is(h, 8, "WEBP");
}

std::optional<Bytes> exif_in_jpeg(ByteSource& s) {
    // byte answers an optional, so a file shorter than two bytes compares unequal and is refused.
    const auto b0 = s.byte(0), b1 = s.byte(1);
    if (b0 != 0xFF || b1 != 0xD8) return std::nullopt;
    std::optional<Range> found;
    std::uint64_t pos = 2;
    while (true) {
        // Bytes that belong to no segment (stray bytes, fill 0xFF) are skipped.
        pos = scan_for(s, pos, 0xFF, true);
        // The first scan finds a 0xFF and the second skips any run of 0xFF fill bytes, so pos
        // lands on the marker code.
        pos = scan_for(s, pos, 0xFF, false);
        if (pos >= s.size()) return std::nullopt;  // neither a scan nor an end marker
        const auto marker = s.byte(pos++);
        if (!marker) return std::nullopt;
        if (*marker == 0x00) continue;  // a stuffed zero is no marker
        if (*marker == k_eoi) break;
        if (stand_alone(*marker)) continue;
        std::array<std::uint8_t, 8> h{};
        if (!s.has(pos, 2) || !s.read(pos, {h.data(), 2})) return std::nullopt;
        std::uint64_t length = be(h, 0, 2);
        // The length counts its own two bytes. Since has(pos, 2) succeeded, s.size() - pos - 2
        // cannot wrap.
        if (length < 2 || length - 2 > s.size() - pos - 2) return std::nullopt;
        // Only the first APP1 whose payload starts with the prefix is taken. The block starts past
        // the length (2) and prefix (6): an APP1 of length 256 at pos 20 gives 248 bytes at 28.
        if (!found && *marker == k_app1 && length - 2 >= 6 && s.read(pos + 2, {h.data() + 2, 6}) &&
            starts_with_exif_prefix(View(h).subspan(2)))
            found = Range{pos + 8, length - 8};
        pos += length;
        // The segments that can hold metadata come before the first scan, so the entropy-coded
        // data after SOS is never read.
        if (*marker == k_sos) break;
    }
    if (!found) return std::nullopt;
    return block_at(s, found->pos, found->size);
}

std::optional<Bytes> exif_in_png(ByteSource& s) {
    static constexpr std::array<std::uint8_t, 8> k_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::array<std::uint8_t, 8> h{};
    if (!s.read(0, h) || h != k_signature) return std::nullopt;
    std::optional<Range> found;
    std::uint64_t pos = 8;
    while (true) {
        // Each chunk has 12 bytes beyond its data: length, type and CRC. A file that ends before
        // IEND yields nothing, even if an eXIf chunk was already found.
        if (s.size() - pos < 12 || !s.read(pos, h)) return std::nullopt;  // no IEND before the end
        std::uint64_t length = be(h, 0, 4);
        // PNG chunk lengths may not exceed 2^31 - 1.
        if (length > 0x7FFFFFFF || length > s.size() - pos - 12) return std::nullopt;
        if (!found && tag_is(h, 4, "eXIf")) found = Range{pos + 8, length};
        pos += length + 12;
        if (tag_is(h, 4, "IEND")) break;
    }
    if (!found) return std::nullopt;
    auto block = block_at(s, found->pos, found->size);
    if (!block) return std::nullopt;
    // Some writers add the prefix before the TIFF header, so it is removed when present.
    return without_exif_prefix(std::move(*block));
}

std::optional<Bytes> exif_in_heif(ByteSource& s) {
    if (!looks_like_heif(s)) return std::nullopt;
    auto top = first_boxes<1>(s, 0, s.size(), {"meta"});
    // meta is a full box, so its children start 4 bytes into its body, after version and flags.
    if (!top || !(*top)[0] || (*top)[0]->body_size < 4) return std::nullopt;
    const Box meta = *(*top)[0];
    auto children = first_boxes<3>(s, meta.body + 4, meta.body + meta.body_size, {"iinf", "iloc", "idat"});
    if (!children) return std::nullopt;
    const auto& [iinf, iloc, idat] = *children;
    if (!iinf || !iloc) return std::nullopt;
    auto iinf_body = block_at(s, iinf->body, iinf->body_size);
    auto iloc_body = block_at(s, iloc->body, iloc->body_size);
    if (!iinf_body || !iloc_body) return std::nullopt;
    auto id = exif_item_id(*iinf_body);
    if (!id) return std::nullopt;
    // Without an idat box the range is empty, so a method 1 extent has no bytes to read from.
    auto data = item_data(*iloc_body, *id, s, idat ? Range{idat->body, idat->body_size} : Range{});
    // The item starts with the offset of the TIFF header past this word.
    if (!data || data->size() < 4) return std::nullopt;
    // The first 4 bytes give, big-endian, how far past them the TIFF header lies; a word of 6
    // drops 10 bytes.
    std::uint64_t skip = be(*data, 0, 4);
    if (skip > data->size() - 4) return std::nullopt;
    data->erase(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(4 + skip));
    return data;
}

std::optional<Bytes> exif_in_webp(ByteSource& s) {
    std::array<std::uint8_t, 12> h{};
    if (!looks_like_webp(s) || !s.read(0, h)) return std::nullopt;
    // The RIFF size at bytes 4-7 counts from byte 8, so the chunks end at size + 8, clipped to the
    // file's size.
    std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(le32(h, 4)) + 8, s.size());
    // Chunks begin at 12, after "RIFF", the size and "WEBP".
    std::uint64_t pos = 12;
    while (pos <= end && end - pos >= 8) {
        if (!s.read(pos, {h.data(), 8})) return std::nullopt;
        std::uint32_t size = le32(h, 4);
        if (size > end - pos - 8) return std::nullopt;
        if (tag_is(h, 0, "EXIF")) {
            auto block = block_at(s, pos + 8, size);
            if (!block) return std::nullopt;
            return without_exif_prefix(std::move(*block));
        }
        // Chunk data is padded to an even length: a size of 7 advances 8 + 7 + 1 = 16 bytes.
        pos += 8 + std::uint64_t(size) + (size & 1);
        // The padding can carry pos past end; the break ends the walk there.
        if (pos >= end) break;
    }
    return std::nullopt;
}

std::optional<Bytes> exif_in_jpeg(View content) {
    SpanSource s(content);
    return exif_in_jpeg(s);
}
std::optional<Bytes> exif_in_png(View content) {
    SpanSource s(content);
    return exif_in_png(s);
}
std::optional<Bytes> exif_in_heif(View content) {
    SpanSource s(content);
    return exif_in_heif(s);
}
std::optional<Bytes> exif_in_webp(View content) {
    SpanSource s(content);
    return exif_in_webp(s);
}

namespace {
// The container and its block, for every container but TIFF.
std::optional<LocatedExif> located_in(ByteSource& s) {
    auto in = [](Container k, std::optional<Bytes> b) -> std::optional<LocatedExif> {
        if (!b) return std::nullopt;
        return LocatedExif{k, std::move(*b)};
    };
    const auto b0 = s.byte(0), b1 = s.byte(1);
    // The first signature that matches decides the container. If it holds no block, the answer is
    // nullopt and no other container is tried.
    if (b0 == 0xFF && b1 == 0xD8) return in(Container::jpeg, exif_in_jpeg(s));
    std::array<std::uint8_t, 8> sig{};
    static constexpr std::array<std::uint8_t, 8> k_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (s.read(0, sig) && sig == k_png) return in(Container::png, exif_in_png(s));
    if (looks_like_heif(s)) return in(Container::heif, exif_in_heif(s));
    if (looks_like_webp(s)) return in(Container::webp, exif_in_webp(s));
    return std::nullopt;
}
}  // namespace

std::optional<LocatedExif> locate_exif(std::vector<std::uint8_t> content) {
    SpanSource s(content);
    // A TIFF file is itself the block, so the whole content is returned as it stands.
    if (looks_like_tiff(s)) return LocatedExif{Container::tiff, std::move(content)};
    return located_in(s);
}

std::optional<ExifBlock> read_exif(ByteSource& file) {
    if (looks_like_tiff(file)) {
        // The file is parsed in place under a budget of k_max_exif_bytes, reading only its
        // directories and the values they name rather than the whole file.
        auto block = ExifBlock::parse(file, k_max_exif_bytes);
        if (!block) return std::nullopt;
        return std::move(*block);
    }
    auto located = located_in(file);
    if (!located) return std::nullopt;
    // For the other containers the block has already been read out whole, so it is parsed from
    // memory.
    auto block = ExifBlock::parse(std::move(located->block));
    if (!block) return std::nullopt;
    return std::move(*block);
}

}  // namespace zelt::image_privacy

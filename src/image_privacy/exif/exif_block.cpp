/*
 * Turns a TIFF-structured EXIF block into a flat list of fields, each holding a byte view of its
 * value. walk_block checks the 8-byte header to learn the byte order, then Walker::walk reads IFD0
 * and the thumbnail directory it links to. Along the way it descends into the Exif, GPS and
 * Interoperability sub-directories through pointer entries, which are not recorded as fields.
 * Every read goes through a Fetch callback, so the same walk serves a block held in memory (views
 * into m_data) and a ByteSource read on demand under a byte budget (pieces kept in m_pieces). The
 * ExifField accessors then decode components from those views in the field's own byte order.
 */
#include "image_privacy/exif/exif_block.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "image_privacy/bytes/byte_source.hpp"

namespace zelt::image_privacy {
namespace {

constexpr std::uint16_t k_exif_pointer = 0x8769;
constexpr std::uint16_t k_gps_pointer = 0x8825;
constexpr std::uint16_t k_interop_pointer = 0xA005;
constexpr std::uint16_t k_type_ifd = 13;  // some writers store pointers as IFD type

// Reads 16- and 32-bit words in the block's byte order without bounds checks; the spans it is
// given come from fetch already sized for the read.
class ByteReader {
public:
    ByteReader(std::span<const std::uint8_t> data, bool little) : m_data(data), m_little(little) {}
    // Tests pos first so that len can be compared with size - pos; the sum pos + len is never
    // formed and cannot overflow.
    bool has(std::uint64_t pos, std::uint64_t len) const { return pos <= m_data.size() && len <= m_data.size() - pos; }
    std::uint16_t u16(std::size_t pos) const {
        auto a = m_data[pos], b = m_data[pos + 1];
        return m_little ? static_cast<std::uint16_t>(a | (b << 8)) : static_cast<std::uint16_t>((a << 8) | b);
    }
    // Assembles the word most significant byte first; for little-endian data the index 3 - i takes
    // byte 3 first, so bytes 01 02 03 04 give 0x04030201.
    std::uint32_t u32(std::size_t pos) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint32_t byte = m_data[pos + (m_little ? 3 - i : i)];
            v = (v << 8) | byte;
        }
        return v;
    }

private:
    std::span<const std::uint8_t> m_data;
    bool m_little;
};

// Where the walker takes its bytes from: a view of `len` bytes at `pos`, or
// nullopt when they are not in the block.
using Fetch = std::function<std::optional<std::span<const std::uint8_t>>(std::uint64_t pos, std::uint64_t len)>;

// One walker serves a whole block: visited and out are shared by IFD0, the thumbnail directory and
// every sub-directory reached from them.
struct Walker {
    Fetch fetch;
    bool little;
    std::vector<ExifField>& out;
    std::set<std::uint32_t> visited;

    // Returns the offset of the next directory in the chain (0 when none), or
    // nullopt when the directory itself (its count or its entry table) lies
    // outside the block or was met before. A damaged entry or sub-directory
    // loses only itself: a privacy report must not hide what it could read.
    std::optional<std::uint32_t> walk(std::uint32_t offset, Directory dir, std::uint8_t ifd) {
        // The cap counts directories across the whole walk, so a crafted block can make at most 64
        // directory reads however its pointers are arranged.
        if (visited.size() >= k_max_exif_directories) return std::nullopt;
        // A repeated offset means a chain or pointer leads back to a directory already read; it is
        // refused rather than read twice.
        if (!visited.insert(offset).second) return std::nullopt;  // a loop
        auto head = fetch(offset, 2);
        if (!head) return std::nullopt;
        std::uint16_t n = ByteReader(*head, little).u16(0);
        std::uint64_t entries = std::uint64_t(offset) + 2;
        // The table size is computed in 64 bits: n = 65535 asks for 786420 bytes, and if any part
        // lies outside the block the directory yields no fields at all.
        auto table_bytes = fetch(entries, std::uint64_t(n) * 12);
        if (!table_bytes) return std::nullopt;
        ByteReader table(*table_bytes, little);
        // The field cap is checked against out, which every directory shares, so once it is
        // reached the remaining entries add nothing, though links are still followed.
        for (std::uint16_t i = 0; i < n && out.size() < k_max_exif_fields; ++i) {
            std::size_t e = std::size_t(i) * 12;
            ExifField f;
            f.directory = dir;
            f.ifd = ifd;
            f.little_endian = little;
            f.tag = table.u16(e);
            f.type = table.u16(e + 2);
            f.count = table.u32(e + 4);
            f.offset_word = table.u32(e + 8);
            // An unknown type has size 0: bytes stays empty, but the entry is still recorded with
            // its raw words.
            std::uint32_t size = exif_type_size(f.type);
            if (size != 0) {
                // Computed in 64 bits; a count of 2^32 - 1 times 8 does not overflow.
                std::uint64_t total = std::uint64_t(size) * f.count;
                // Values of up to four bytes sit in the entry's own value word at e + 8: a SHORT
                // with count 2 is read there, one with count 3 (6 bytes) is fetched at
                // offset_word.
                if (total <= 4) {
                    f.bytes = table_bytes->subspan(e + 8, static_cast<std::size_t>(total));
                } else {
                    auto value = fetch(f.offset_word, total);
                    // A value outside the block or past the budget drops only this entry, before
                    // any pointer is followed; the next entry is still read.
                    if (!value) continue;
                    f.bytes = *value;
                }
            }
            if (auto child = child_directory(dir, f.tag)) {
                // The target comes through unsigned_at, so it follows the entry's byte order. The
                // child's own next link is ignored and its failure does not touch the parent. ifd
                // is passed on, so an Exif directory reached from IFD1 is tagged 1.
                if (f.is(ExifType::long_) && f.count >= 1) {
                    walk(*f.unsigned_at(0), *child, ifd);
                } else if (f.type == k_type_ifd && f.count == 1) {
                    walk(f.offset_word, *child, ifd);
                }
                // A pointer tag of any other type or count is dropped as well, never reported as a
                // field.
                continue;  // pointers are structure, not fields
            }
            out.push_back(f);
        }
        // The link word follows the table: with n = 2 at offset 8 it is read at 8 + 2 + 24 = 34.
        auto link = fetch(entries + std::uint64_t(n) * 12, 4);
        if (!link) return 0;  // a missing link word ends the chain
        return ByteReader(*link, little).u32(0);
    }

    // Only these three parent/tag pairs are structural; the same tag in any other directory is
    // kept as an ordinary field.
    static std::optional<Directory> child_directory(Directory parent, std::uint16_t tag) {
        if (parent == Directory::tiff && tag == k_exif_pointer) return Directory::exif;
        if (parent == Directory::tiff && tag == k_gps_pointer) return Directory::gps;
        if (parent == Directory::exif && tag == k_interop_pointer) return Directory::interop;
        return std::nullopt;
    }
};

// The header, then IFD0 and the thumbnail directory it links to.
Status walk_block(const Fetch& fetch, std::vector<ExifField>& fields) {
    // Bytes 0-3 hold the byte-order mark and 42, and bytes 4-7 the offset of IFD0.
    auto header = fetch(0, 8);
    if (!header) return fail("EXIF block too short");
    const auto& h = *header;
    bool little;
    if (h[0] == 'I' && h[1] == 'I' && h[2] == 0x2A && h[3] == 0) {
        little = true;
    } else if (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 0x2A) {
        little = false;
    } else {
        return fail("not a TIFF header");
    }
    Walker w{fetch, little, fields, {}};
    // Failure of IFD0 itself refuses the whole block; damage inside it costs only single entries.
    auto ifd1 = w.walk(ByteReader(h, little).u32(4), Directory::tiff, 0);
    if (!ifd1) return fail("damaged EXIF directory");
    // The same walker is reused, so an IFD1 link back to IFD0 is caught as a loop.
    if (*ifd1 != 0) w.walk(*ifd1, Directory::tiff, 1);  // a damaged thumbnail directory loses only itself
    return ok_status();
}

}  // namespace

// Maps the twelve types of ExifType to their component width; type 13 and every other value give
// 0.
std::uint32_t exif_type_size(std::uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7: return 1;
        case 3:
        case 8: return 2;
        case 4:
        case 9:
        case 11: return 4;
        case 5:
        case 10:
        case 12: return 8;
        default: return 0;
    }
}

bool ExifField::known_type() const { return exif_type_size(type) != 0; }

std::uint16_t ExifField::u16_at(std::size_t pos) const { return ByteReader(bytes, little_endian).u16(pos); }
std::uint32_t ExifField::u32_at(std::size_t pos) const { return ByteReader(bytes, little_endian).u32(pos); }

// Splits an ASCII value at each NUL. The loop runs to i == size, so a last piece without a
// terminator is still emitted. For "AB\0\0\0" the pieces are "AB", "", "", ""; dropping the
// terminator, then the padding, leaves "AB". Empty pieces between texts, as in "A\0\0B", are kept.
std::vector<std::span<const std::uint8_t>> ExifField::texts() const {
    std::vector<std::span<const std::uint8_t>> parts;
    if (!is(ExifType::ascii)) return parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == 0) {
            parts.push_back(bytes.subspan(start, i - start));
            start = i + 1;
        }
    }
    if (!parts.empty() && parts.back().empty()) parts.pop_back();  // the terminator
    // Writers pad texts with NULs to a fixed length; empty pieces after the text are that padding.
    while (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    return parts;
}

// i < components() keeps every read inside bytes, which holds exactly width × count bytes for a
// known type.
std::optional<std::uint32_t> ExifField::unsigned_at(std::uint32_t i) const {
    if (i >= components()) return std::nullopt;
    if (is(ExifType::byte)) return bytes[i];
    if (is(ExifType::short_)) return u16_at(std::size_t(i) * 2);
    if (is(ExifType::long_)) return u32_at(std::size_t(i) * 4);
    return std::nullopt;
}

std::optional<std::int32_t> ExifField::signed_at(std::uint32_t i) const {
    if (i >= components()) return std::nullopt;
    // Casting through the narrow signed type sign-extends: an SSHORT of 0xFFFE gives -2.
    if (is(ExifType::sbyte)) return static_cast<std::int8_t>(bytes[i]);
    if (is(ExifType::sshort)) return static_cast<std::int16_t>(u16_at(std::size_t(i) * 2));
    if (is(ExifType::slong)) return static_cast<std::int32_t>(u32_at(std::size_t(i) * 4));
    return std::nullopt;
}

std::optional<Rational> ExifField::rational_at(std::uint32_t i) const {
    if (!is(ExifType::rational) || i >= components()) return std::nullopt;
    // Each component takes 8 bytes: the numerator at i*8 and the denominator at i*8+4, each in the
    // field's byte order.
    return Rational{u32_at(std::size_t(i) * 8), u32_at(std::size_t(i) * 8 + 4)};
}

std::optional<SignedRational> ExifField::srational_at(std::uint32_t i) const {
    if (!is(ExifType::srational) || i >= components()) return std::nullopt;
    return SignedRational{static_cast<std::int32_t>(u32_at(std::size_t(i) * 8)),
                          static_cast<std::int32_t>(u32_at(std::size_t(i) * 8 + 4))};
}

std::optional<double> ExifField::real_at(std::uint32_t i) const {
    if (i >= components()) return std::nullopt;
    if (is(ExifType::float_)) {
        std::uint32_t bits = u32_at(std::size_t(i) * 4);
        float f;
        // memcpy reinterprets the 32 bits as a float, which is then widened to double on return.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    if (is(ExifType::double_)) {
        // u32_at already orders each half. In little-endian data the half at +4 is the high one,
        // so the halves are swapped: the bytes 00 00 00 00 00 00 F0 3F give 0x3FF0000000000000,
        // which is 1.0.
        std::uint64_t bits = (std::uint64_t(u32_at(std::size_t(i) * 8)) << 32) | u32_at(std::size_t(i) * 8 + 4);
        if (little_endian) bits = (std::uint64_t(u32_at(std::size_t(i) * 8 + 4)) << 32) | u32_at(std::size_t(i) * 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    return std::nullopt;
}

Result<ExifBlock> ExifBlock::parse(std::vector<std::uint8_t> data) {
    ExifBlock block;
    // The data is moved into the block before the span is taken, so every field views m_data.
    // Moving the finished block moves the vector's buffer, keeping those views valid.
    block.m_data = std::move(data);
    std::span<const std::uint8_t> bytes(block.m_data);
    auto fetch = [bytes](std::uint64_t pos, std::uint64_t len) -> std::optional<std::span<const std::uint8_t>> {
        // pos is checked before size - pos is formed, so the subtraction cannot wrap.
        if (pos > bytes.size() || len > bytes.size() - pos) return std::nullopt;
        return bytes.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(len));
    };
    if (auto walked = walk_block(fetch, block.m_fields); !walked) return std::move(walked).take_error();
    return block;
}

Result<ExifBlock> ExifBlock::parse(ByteSource& source, std::uint64_t budget) {
    ExifBlock block;
    // Only successful reads are charged, and only after the check, so used never exceeds budget
    // and budget - used cannot wrap.
    std::uint64_t used = 0;
    auto fetch = [&](std::uint64_t pos, std::uint64_t len) -> std::optional<std::span<const std::uint8_t>> {
        if (len > budget - used) return std::nullopt;
        auto piece = source.bytes(pos, len);
        if (!piece) return std::nullopt;
        used += len;
        // Each piece is kept in the deque; emplace_back at the end leaves earlier elements in
        // place, so views handed out before stay valid.
        return std::span<const std::uint8_t>(block.m_pieces.emplace_back(std::move(*piece)));
    };
    if (auto walked = walk_block(fetch, block.m_fields); !walked) return std::move(walked).take_error();
    return block;
}

// A linear search in walk order over primary-image fields only (ifd 0); a tag repeated in that
// directory yields its first entry.
const ExifField* ExifBlock::primary(Directory directory, std::uint16_t tag) const {
    auto it = std::find_if(m_fields.begin(), m_fields.end(),
                           [&](const ExifField& f) { return f.ifd == 0 && f.directory == directory && f.tag == tag; });
    return it == m_fields.end() ? nullptr : &*it;
}

}  // namespace zelt::image_privacy

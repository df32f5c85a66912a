/*
 * Parses a TIFF-structured EXIF block into a flat list of fields and decodes their values on
 * demand. ExifBlock::parse checks the byte-order header, then a Walker follows the first directory
 * and the next one in its chain, descending into the Exif, GPS and interop sub-directories it
 * points to. Fields from the first chain link are tagged ifd 0 and those from the second are
 * tagged ifd 1. Each ExifField keeps a span into the block's own buffer plus its byte order, so
 * the typed accessors read through ByteReader only when asked. ExifBlock::primary then looks
 * fields up by directory and tag.
 */
#include "image_privacy/exif_block.hpp"

#include <algorithm>
#include <cstring>
#include <set>

namespace zelt::image_privacy {
namespace {

constexpr std::uint16_t k_exif_pointer = 0x8769;
constexpr std::uint16_t k_gps_pointer = 0x8825;
constexpr std::uint16_t k_interop_pointer = 0xA005;
constexpr std::uint16_t k_type_ifd = 13;  // some writers store pointers as IFD type

// Reads 16- and 32-bit integers in the block's byte order. u16 and u32 check no bounds, so callers
// test has() first. has() compares len with size - pos only after pos <= size, so pos + len cannot
// overflow: with 100 bytes, has(98, 4) fails because 4 > 2.
class ByteReader {
public:
    ByteReader(std::span<const std::uint8_t> data, bool little) : m_data(data), m_little(little) {}
    bool has(std::uint64_t pos, std::uint64_t len) const { return pos <= m_data.size() && len <= m_data.size() - pos; }
    std::uint16_t u16(std::size_t pos) const {
        auto a = m_data[pos], b = m_data[pos + 1];
        return m_little ? static_cast<std::uint16_t>(a | (b << 8)) : static_cast<std::uint16_t>((a << 8) | b);
    }
    std::uint32_t u32(std::size_t pos) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // Little-endian reads pos+3 down to pos, so the first byte ends up lowest: bytes 01 02
            // 03 04 give 0x04030201, or 0x01020304 big-endian.
            std::uint32_t byte = m_data[pos + (m_little ? 3 - i : i)];
            v = (v << 8) | byte;
        }
        return v;
    }

private:
    std::span<const std::uint8_t> m_data;
    bool m_little;
};

// State shared by one parse: out is the block's field list, and visited holds every directory
// offset entered across both chain links and all sub-directories, so a directory reached twice is
// read once.
struct Walker {
    std::span<const std::uint8_t> data;
    bool little;
    ByteReader rd;
    std::vector<ExifField>& out;
    std::set<std::uint32_t> visited;

    // Returns the offset of the next directory in the chain (0 when none), or
    // nullopt when the directory itself (its count or its entry table) lies
    // outside the block or was met before. A damaged entry or sub-directory
    // loses only itself: a privacy report must not hide what it could read.
    std::optional<std::uint32_t> walk(std::uint32_t offset, Directory dir, std::uint8_t ifd) {
        // The offset is recorded before the bounds checks, so an out-of-range offset is also
        // refused quietly on any later visit.
        if (!visited.insert(offset).second) return std::nullopt;  // a loop
        if (!rd.has(offset, 2)) return std::nullopt;
        std::uint16_t n = rd.u16(offset);
        std::uint64_t entries = std::uint64_t(offset) + 2;
        // The whole entry table, up to 65535 * 12 bytes, is checked in 64-bit arithmetic before
        // any entry is read.
        if (!rd.has(entries, std::uint64_t(n) * 12)) return std::nullopt;
        for (std::uint16_t i = 0; i < n; ++i) {
            std::size_t e = static_cast<std::size_t>(entries + std::uint64_t(i) * 12);
            ExifField f;
            f.directory = dir;
            f.ifd = ifd;
            f.little_endian = little;
            f.tag = rd.u16(e);
            f.type = rd.u16(e + 2);
            f.count = rd.u32(e + 4);
            f.offset_word = rd.u32(e + 8);
            // For a type of unknown size the bytes stay empty, but the field is still reported
            // with its raw words.
            std::uint32_t size = exif_type_size(f.type);
            if (size != 0) {
                std::uint64_t total = std::uint64_t(size) * f.count;
                // A value of 4 bytes or fewer lies in the entry's own offset word: a SHORT with
                // count 2 is read at e+8, with count 3 at offset_word. size * count can reach 8 *
                // 0xFFFFFFFF, hence 64 bits.
                std::uint64_t at = total <= 4 ? e + 8 : f.offset_word;
                // A value outside the block drops only this entry; the rest of the directory is
                // still read.
                if (!rd.has(at, total)) continue;
                f.bytes = data.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(total));
            }
            // A pointer tag counts as structure only in the directory that may hold it; elsewhere
            // it is kept as an ordinary field. The child is walked with the parent's ifd number,
            // its result and next link are ignored, and only the first component of a LONG pointer
            // is followed.
            if (auto child = child_directory(dir, f.tag)) {
                if (f.is(ExifType::long_) && f.count >= 1) {
                    walk(*f.unsigned_at(0), *child, ifd);
                } else if (f.type == k_type_ifd && f.count == 1) {
                    walk(f.offset_word, *child, ifd);
                }
                continue;  // pointers are structure, not fields
            }
            out.push_back(f);
        }
        std::uint64_t next_at = entries + std::uint64_t(n) * 12;
        // The link is read only when all four of its bytes lie inside the block.
        if (!rd.has(next_at, 4)) return 0;  // a missing link word ends the chain
        return rd.u32(static_cast<std::size_t>(next_at));
    }

    static std::optional<Directory> child_directory(Directory parent, std::uint16_t tag) {
        if (parent == Directory::tiff && tag == k_exif_pointer) return Directory::exif;
        if (parent == Directory::tiff && tag == k_gps_pointer) return Directory::gps;
        if (parent == Directory::exif && tag == k_interop_pointer) return Directory::interop;
        return std::nullopt;
    }
};

}  // namespace

// Gives the bytes per component for TIFF types 1 to 12. 0 marks any other type, which walk and
// known_type treat as unknown.
std::uint32_t exif_type_size(std::uint16_t type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: return 4;
        case 5: case 10: case 12: return 8;
        default: return 0;
    }
}

bool ExifField::known_type() const { return exif_type_size(type) != 0; }

std::uint16_t ExifField::u16_at(std::size_t pos) const { return ByteReader(bytes, little_endian).u16(pos); }
std::uint32_t ExifField::u32_at(std::size_t pos) const { return ByteReader(bytes, little_endian).u32(pos); }

std::vector<std::span<const std::uint8_t>> ExifField::texts() const {
    std::vector<std::span<const std::uint8_t>> parts;
    if (!is(ExifType::ascii)) return parts;
    std::size_t start = 0;
    // Splits at each NUL and also at the end: "ab\0\0\0" gives "ab", "", "", "". The pop below and
    // the padding loop then leave just "ab", while "a\0b" keeps "a" and "b", and empty bytes give
    // no parts.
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

std::optional<std::uint32_t> ExifField::unsigned_at(std::uint32_t i) const {
    // Only the unsigned integer types give a value. The index is scaled by the component width, so
    // component 2 of a SHORT is read at byte 4.
    if (i >= components()) return std::nullopt;
    if (is(ExifType::byte)) return bytes[i];
    if (is(ExifType::short_)) return u16_at(std::size_t(i) * 2);
    if (is(ExifType::long_)) return u32_at(std::size_t(i) * 4);
    return std::nullopt;
}

std::optional<std::int32_t> ExifField::signed_at(std::uint32_t i) const {
    if (i >= components()) return std::nullopt;
    // The cast to the signed width before widening keeps the sign: byte 0xFF gives -1.
    if (is(ExifType::sbyte)) return static_cast<std::int8_t>(bytes[i]);
    if (is(ExifType::sshort)) return static_cast<std::int16_t>(u16_at(std::size_t(i) * 2));
    if (is(ExifType::slong)) return static_cast<std::int32_t>(u32_at(std::size_t(i) * 4));
    return std::nullopt;
}

std::optional<Rational> ExifField::rational_at(std::uint32_t i) const {
    if (!is(ExifType::rational) || i >= components()) return std::nullopt;
    // Numerator and denominator are two words per 8-byte component, returned as stored, with no
    // reduction and no check of the denominator.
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
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    if (is(ExifType::double_)) {
        std::uint64_t bits = (std::uint64_t(u32_at(std::size_t(i) * 8)) << 32) | u32_at(std::size_t(i) * 8 + 4);
        // Each u32_at already orders the bytes within its word, so little-endian only needs the
        // two words swapped: the word at +4 becomes the high half.
        if (little_endian) bits = (std::uint64_t(u32_at(std::size_t(i) * 8 + 4)) << 32) | u32_at(std::size_t(i) * 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    return std::nullopt;
}

// The data is moved into the block before walking, so every field span points into block.m_data.
// Eight bytes are needed: the byte-order mark, 42, and the first directory offset read at 4.
Result<ExifBlock> ExifBlock::parse(std::vector<std::uint8_t> data) {
    ExifBlock block;
    block.m_data = std::move(data);
    std::span<const std::uint8_t> bytes(block.m_data);
    if (bytes.size() < 8) return fail("EXIF block too short");
    bool little;
    if (bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 0x2A && bytes[3] == 0) {
        little = true;
    } else if (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 0x2A) {
        little = false;
    } else {
        return fail("not a TIFF header");
    }
    Walker w{bytes, little, ByteReader(bytes, little), block.m_fields, {}};
    auto ifd1 = w.walk(w.rd.u32(4), Directory::tiff, 0);
    // Only a damaged first directory fails the parse; damage further in drops only what it covers.
    if (!ifd1) return fail("damaged EXIF directory");
    if (*ifd1 != 0) w.walk(*ifd1, Directory::tiff, 1);  // a damaged thumbnail directory loses only itself
    return block;
}

// Returns the first match in walk order among ifd 0 fields, or nullptr; fields from the second
// directory are never returned.
const ExifField* ExifBlock::primary(Directory directory, std::uint16_t tag) const {
    auto it = std::find_if(m_fields.begin(), m_fields.end(), [&](const ExifField& f) {
        return f.ifd == 0 && f.directory == directory && f.tag == tag;
    });
    return it == m_fields.end() ? nullptr : &*it;
}

}  // namespace zelt::image_privacy

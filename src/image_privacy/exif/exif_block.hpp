#pragma once
// Our own reader of a TIFF-structured EXIF block: the primary image (IFD0), the
// thumbnail (IFD1), and the Exif, GPS and Interoperability sub-directories.
// Every offset and count is checked against the block before it is used.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace zelt::image_privacy {

class ByteSource;

enum class Directory : std::uint8_t { tiff, exif, gps, interop };

enum class ExifType : std::uint16_t {
    byte = 1,
    ascii = 2,
    short_ = 3,
    long_ = 4,
    rational = 5,
    sbyte = 6,
    undefined = 7,
    sshort = 8,
    slong = 9,
    srational = 10,
    float_ = 11,
    double_ = 12,
};

struct Rational {
    std::uint32_t num = 0;
    std::uint32_t den = 0;
    double to_double() const { return static_cast<double>(num) / static_cast<double>(den); }
};
struct SignedRational {
    std::int32_t num = 0;
    std::int32_t den = 0;
};

// One field; its value bytes are a view into the block that produced it.
struct ExifField {
    Directory directory = Directory::tiff;
    std::uint8_t ifd = 0;  // 0 primary image, 1 thumbnail
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint32_t offset_word = 0;        // the raw value/offset word of the entry
    std::span<const std::uint8_t> bytes;  // empty for a type this reader does not know
    bool little_endian = false;

    bool known_type() const;
    bool is(ExifType t) const { return type == static_cast<std::uint16_t>(t); }
    // Number of components (the count), 0 for an unknown type.
    std::uint32_t components() const { return known_type() ? count : 0; }

    // Text components: the ASCII value split at NUL; the terminator and the NUL
    // padding after the text are not components.
    std::vector<std::span<const std::uint8_t>> texts() const;
    // Component i of an unsigned integer type (BYTE, SHORT, LONG).
    std::optional<std::uint32_t> unsigned_at(std::uint32_t i) const;
    std::optional<std::int32_t> signed_at(std::uint32_t i) const;  // SBYTE, SSHORT, SLONG
    std::optional<Rational> rational_at(std::uint32_t i) const;
    std::optional<SignedRational> srational_at(std::uint32_t i) const;
    std::optional<double> real_at(std::uint32_t i) const;  // FLOAT (widened) or DOUBLE

private:
    std::uint16_t u16_at(std::size_t pos) const;
    std::uint32_t u32_at(std::size_t pos) const;
};

class ExifBlock {
public:
    // Parses a block that begins with the TIFF header ("II*\0" or "MM\0*").
    // A bad header or a primary directory outside the block refuses the block;
    // a damaged entry, sub-directory or thumbnail directory is left out alone.
    static Result<ExifBlock> parse(std::vector<std::uint8_t> data);
    // The same straight from a source that is the block (a TIFF file): only
    // the directories and the values they name are read, at most `budget`
    // bytes of them; a value beyond the budget is left out like a damaged one.
    static Result<ExifBlock> parse(ByteSource& source, std::uint64_t budget);

    const std::vector<ExifField>& fields() const { return m_fields; }
    // The first field with this tag in the directory of the primary image.
    const ExifField* primary(Directory directory, std::uint16_t tag) const;

    ExifBlock(ExifBlock&&) noexcept = default;
    ExifBlock& operator=(ExifBlock&&) noexcept = default;
    ExifBlock(const ExifBlock&) = delete;
    ExifBlock& operator=(const ExifBlock&) = delete;

private:
    ExifBlock() = default;
    std::vector<std::uint8_t> m_data;
    std::deque<std::vector<std::uint8_t>> m_pieces;  // what parse(source) read; never moves
    std::vector<ExifField> m_fields;
};

// Bounds on what a crafted block can make the reader do: no camera writes
// more than a handful of directories or a few hundred fields.
inline constexpr std::size_t k_max_exif_directories = 64;
inline constexpr std::size_t k_max_exif_fields = 65536;

// Bytes per component of a known type, 0 for an unknown one.
std::uint32_t exif_type_size(std::uint16_t type);

}  // namespace zelt::image_privacy

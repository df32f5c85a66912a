#pragma once
// Small images made on the spot: a tiny TIFF/EXIF writer and wrappers that put
// its block into JPEG, PNG, WebP and HEIF containers.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zelt::image_privacy::fixtures {

using Bytes = std::vector<std::uint8_t>;

enum class Dir { ifd0, exif, gps, interop, ifd1 };

class ExifWriter {
public:
    explicit ExifWriter(bool little_endian = false) : m_little(little_endian) {}

    // Text with its terminating NUL (pass raw=true to store the bytes as given).
    ExifWriter& ascii(Dir d, std::uint16_t tag, const std::string& text, bool raw = false);
    ExifWriter& shorts(Dir d, std::uint16_t tag, std::vector<std::uint16_t> values);
    ExifWriter& longs(Dir d, std::uint16_t tag, std::vector<std::uint32_t> values);
    ExifWriter& rationals(Dir d, std::uint16_t tag, std::vector<std::pair<std::uint32_t, std::uint32_t>> values);
    ExifWriter& srationals(Dir d, std::uint16_t tag, std::vector<std::pair<std::int32_t, std::int32_t>> values);
    ExifWriter& bytes(Dir d, std::uint16_t tag, std::uint16_t type, Bytes values);  // BYTE, SBYTE, UNDEFINED
    ExifWriter& sshorts(Dir d, std::uint16_t tag, std::vector<std::int16_t> values);
    ExifWriter& floats(Dir d, std::uint16_t tag, std::vector<float> values);
    ExifWriter& doubles(Dir d, std::uint16_t tag, std::vector<double> values);
    // An entry written as given: type, count and the 4-byte value/offset word.
    ExifWriter& raw_entry(Dir d, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t word);

    // The block from its TIFF header on.
    Bytes build() const;

    bool little_endian() const { return m_little; }

private:
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        Bytes value;  // encoded in the block's byte order
        bool raw_word = false;
        std::uint32_t word = 0;
    };
    ExifWriter& add(Dir d, Entry e);
    void put16(Bytes& b, std::uint16_t v) const;
    void put32(Bytes& b, std::uint32_t v) const;

    bool m_little;
    std::vector<Entry> m_dirs[5];
};

// A camera-like block: make, model, software, shooting settings, dates, GPS.
ExifWriter camera_exif(bool little_endian = false);

Bytes make_jpeg(int width, int height, int components, int quality = 90, bool progressive = false);
Bytes make_png(int width, int height, int color_type, int bit_depth, bool transparency = false);
Bytes make_webp(int width, int height);

// A JPEG segment (marker + length + payload) and a PNG chunk with its CRC.
Bytes jpeg_segment(std::uint8_t marker, const Bytes& payload);
Bytes exif_app1(const Bytes& tiff_block);
Bytes png_chunk(const std::string& type, const Bytes& data);

// Inserted right after SOI / after IHDR.
Bytes jpeg_with_segments(const Bytes& jpeg, const std::vector<Bytes>& segments);
Bytes png_with_chunks(const Bytes& png, const std::vector<Bytes>& chunks);
Bytes webp_with_exif(const Bytes& simple_webp, const Bytes& tiff_block);
// A minimal HEIF shell: ftyp, meta (iinf, iloc, optionally idat) and mdat.
Bytes heif_with_exif(const Bytes& tiff_block, bool in_idat = false);

// Hostile pictures, each beside what makes it legitimate.
// A progressive gray JPEG of `scans` scans (1 to 127), each refining the
// picture: DC, then coefficients 1-63 one by one at half precision, then
// their last bit one by one.
Bytes make_jpeg_of_scans(int width, int height, int scans);
// A progressive JPEG whose last scan is repeated `extra` more times.
Bytes with_repeated_last_scan(const Bytes& progressive_jpeg, int extra);
// A HEIF whose item-location box lists `decoys` items before the Exif item.
// zero_width: extent fields 0 bytes wide and 65,535 extents a decoy (each
// consumes nothing); otherwise one 4+4-byte extent a decoy.
Bytes heif_with_items(const Bytes& tiff_block, std::uint32_t decoys, bool zero_width);
// A small lossy WebP whose frame header claims another width and height.
Bytes webp_claiming(int width, int height);

Bytes concat(std::initializer_list<Bytes> parts);
Bytes text_bytes(const std::string& s);

// A folder removed with everything in it when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string write(const std::string& name, const Bytes& content) const;
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

Bytes read_file(const std::string& path);

}  // namespace zelt::image_privacy::fixtures

namespace zelt::image_privacy::fixtures {
// A 1x1 GIF, a 24-bit BMP, and a TIFF written by libtiff (with a Make tag).
Bytes make_gif_1x1();
Bytes make_bmp(int width, int height, int bits_per_pixel);
void write_tiff(const std::string& path, int width, int height, int samples, int bits, bool floating,
                const std::string& make);
}  // namespace zelt::image_privacy::fixtures

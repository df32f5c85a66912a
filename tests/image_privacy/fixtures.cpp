/*
 * Builds small test images entirely in memory. ExifWriter collects tagged entries per directory,
 * and build() lays them out as a TIFF block. exif_app1, png_chunk, webp_with_exif and the HEIF
 * builders wrap that block in container structure. make_jpeg, make_png and make_webp use libjpeg,
 * libpng and libwebp to produce a valid base image, which the splicing helpers then extend. Later
 * functions produce extreme files (many scans, repeated scans, long item lists, false WebP
 * dimensions), TempDir and read_file move bytes to and from disk, and the tail makes GIF, BMP and
 * libtiff-written TIFF files.
 */
#include "fixtures.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

namespace zelt::image_privacy::fixtures {

// Writes v in the block's byte order: 0x1234 becomes 34 12 when m_little is set and 12 34
// otherwise. Every numeric value in the block goes through put16 or put32, so the whole block uses
// one order.
void ExifWriter::put16(Bytes& b, std::uint16_t v) const {
    if (m_little) {
        b.push_back(v & 0xFF), b.push_back(v >> 8);
    } else {
        b.push_back(v >> 8), b.push_back(v & 0xFF);
    }
}
// Builds the 32-bit form from two put16 halves, low half first when little-endian, so 0x12345678
// becomes 78 56 34 12 or 12 34 56 78.
void ExifWriter::put32(Bytes& b, std::uint32_t v) const {
    if (m_little) {
        put16(b, v & 0xFFFF), put16(b, v >> 16);
    } else {
        put16(b, v >> 16), put16(b, v & 0xFFFF);
    }
}

// Entries stay in call order inside their directory. build writes them in that order without
// sorting by tag, and adding the same tag twice keeps both entries.
ExifWriter& ExifWriter::add(Dir d, Entry e) {
    m_dirs[static_cast<int>(d)].push_back(std::move(e));
    return *this;
}

// The count is the byte count including the NUL unless raw is set. A 1-character text gives count
// 2 and fits inline; a 5-character text gives 6 and goes to the data area.
ExifWriter& ExifWriter::ascii(Dir d, std::uint16_t tag, const std::string& text, bool raw) {
    Bytes v(text.begin(), text.end());
    if (!raw) v.push_back(0);
    auto n = static_cast<std::uint32_t>(v.size());
    return add(d, {tag, 2, n, std::move(v)});
}
// The count is the number of values, not bytes: two shorts give count 2 and 4 bytes, which still
// fit in the entry's own value word.
ExifWriter& ExifWriter::shorts(Dir d, std::uint16_t tag, std::vector<std::uint16_t> values) {
    Bytes v;
    for (auto x : values) put16(v, x);
    return add(d, {tag, 3, static_cast<std::uint32_t>(values.size()), v});
}
// Signed values are stored by their two's-complement bit pattern, so -1 is written as 0xFFFF.
ExifWriter& ExifWriter::sshorts(Dir d, std::uint16_t tag, std::vector<std::int16_t> values) {
    Bytes v;
    for (auto x : values) put16(v, static_cast<std::uint16_t>(x));
    return add(d, {tag, 8, static_cast<std::uint32_t>(values.size()), v});
}
ExifWriter& ExifWriter::longs(Dir d, std::uint16_t tag, std::vector<std::uint32_t> values) {
    Bytes v;
    for (auto x : values) put32(v, x);
    return add(d, {tag, 4, static_cast<std::uint32_t>(values.size()), v});
}
// Each pair is written as numerator then denominator, 8 bytes per pair. Even a single rational
// therefore exceeds 4 bytes and is placed in the data area.
ExifWriter& ExifWriter::rationals(Dir d, std::uint16_t tag,
                                  std::vector<std::pair<std::uint32_t, std::uint32_t>> values) {
    Bytes v;
    for (auto [n, den] : values) put32(v, n), put32(v, den);
    return add(d, {tag, 5, static_cast<std::uint32_t>(values.size()), v});
}
ExifWriter& ExifWriter::srationals(Dir d, std::uint16_t tag,
                                   std::vector<std::pair<std::int32_t, std::int32_t>> values) {
    Bytes v;
    for (auto [n, den] : values) put32(v, static_cast<std::uint32_t>(n)), put32(v, static_cast<std::uint32_t>(den));
    return add(d, {tag, 10, static_cast<std::uint32_t>(values.size()), v});
}
// The values are already bytes and are stored unchanged. The count equals their length, and the
// type is whatever the caller passes.
ExifWriter& ExifWriter::bytes(Dir d, std::uint16_t tag, std::uint16_t type, Bytes values) {
    auto n = static_cast<std::uint32_t>(values.size());
    return add(d, {tag, type, n, std::move(values)});
}
// The float's bit pattern is copied with memcpy and then written as a 32-bit integer, so it
// follows the block's byte order.
ExifWriter& ExifWriter::floats(Dir d, std::uint16_t tag, std::vector<float> values) {
    Bytes v;
    for (float f : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(v, bits);
    }
    return add(d, {tag, 11, static_cast<std::uint32_t>(values.size()), v});
}
// The 64-bit pattern is split into halves. The low half goes first in little-endian blocks and the
// high half first otherwise, which puts all 8 bytes in the block's order.
ExifWriter& ExifWriter::doubles(Dir d, std::uint16_t tag, std::vector<double> values) {
    Bytes v;
    for (double x : values) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, 8);
        if (m_little) {
            put32(v, bits & 0xFFFFFFFF), put32(v, bits >> 32);
        } else {
            put32(v, bits >> 32), put32(v, bits & 0xFFFFFFFF);
        }
    }
    return add(d, {tag, 12, static_cast<std::uint32_t>(values.size()), v});
}
// Leaves value empty and sets raw_word, so build writes word verbatim into the value/offset field.
// No data is reserved for the entry, whatever count and type claim.
ExifWriter& ExifWriter::raw_entry(Dir d, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                                  std::uint32_t word) {
    return add(d, {tag, type, count, {}, true, word});
}

// Works on copies of the directories because it appends pointer entries and patches their offsets
// while staying const. It first computes the offset of every directory it will write, then emits
// the header and the directories in order. Each directory is its entry count, 12 bytes per entry,
// a 4-byte next offset, then the out-of-line values. Example: an IFD0 holding one 5-character text
// (6 bytes with NUL) starts at 8 and takes 2+12+4=18 bytes plus 6 data bytes, so the next
// directory starts at 32.
Bytes ExifWriter::build() const {
    // Directory order in the block: IFD0, Exif, GPS, Interop, IFD1.
    std::vector<Entry> dirs[5];
    for (int i = 0; i < 5; ++i) dirs[i] = m_dirs[i];
    // Pointer entries are raw 4-byte longs whose word starts at 0. It is filled in once the
    // offsets are known.
    auto pointer = [](std::uint16_t tag) { return Entry{tag, 4, 1, {}, true, 0}; };
    // An interop directory needs an Exif directory to hold its pointer, so it forces one even when
    // the caller added no Exif entries.
    bool has_interop = !dirs[3].empty(), has_exif = !dirs[1].empty() || has_interop, has_gps = !dirs[2].empty();
    if (has_interop) dirs[1].push_back(pointer(0xA005));
    if (has_exif) dirs[0].push_back(pointer(0x8769));
    if (has_gps) dirs[0].push_back(pointer(0x8825));
    const int order[5] = {0, 1, 2, 3, 4};
    std::uint32_t offsets[5] = {};
    // The first directory starts right after the 8-byte header.
    std::uint32_t at = 8;
    for (int i : order) {
        // IFD0 is written even when empty. Other empty directories are skipped and keep offset 0.
        if (dirs[i].empty() && i != 0) continue;
        offsets[i] = at;
        at += 2 + 12 * static_cast<std::uint32_t>(dirs[i].size()) + 4;
        // Values over 4 bytes are placed after the directory and padded to an even length, so 13
        // bytes take 14. This must match the padding in the write loop, or every later offset is
        // wrong.
        for (const auto& e : dirs[i])
            if (!e.raw_word && e.value.size() > 4)
                at += static_cast<std::uint32_t>((e.value.size() + 1) & ~std::size_t(1));
    }
    // Pointer words are patched only after all offsets exist, because the Exif and GPS directories
    // come after IFD0 in the block.
    for (auto& e : dirs[0]) {
        if (e.tag == 0x8769 && e.raw_word && e.value.empty() && e.type == 4) e.word = offsets[1];
        if (e.tag == 0x8825 && e.raw_word && e.value.empty() && e.type == 4) e.word = offsets[2];
    }
    for (auto& e : dirs[1])
        if (e.tag == 0xA005 && e.raw_word && e.value.empty() && e.type == 4) e.word = offsets[3];

    Bytes out;
    // TIFF header: the byte-order mark and the 42 magic in that order, followed by the offset of
    // IFD0, which is always 8.
    if (m_little) {
        out = {'I', 'I', 0x2A, 0};
    } else {
        out = {'M', 'M', 0, 0x2A};
    }
    put32(out, 8);
    for (int i : order) {
        if (dirs[i].empty() && i != 0) continue;
        // data_at is where this directory's data area begins, right after its entries and its
        // next-directory offset. The skip test above must match the one in the offset pass.
        std::uint32_t data_at = offsets[i] + 2 + 12 * static_cast<std::uint32_t>(dirs[i].size()) + 4;
        Bytes data;
        put16(out, static_cast<std::uint16_t>(dirs[i].size()));
        for (const auto& e : dirs[i]) {
            put16(out, e.tag), put16(out, e.type), put32(out, e.count);
            if (e.raw_word) {
                put32(out, e.word);
            } else if (e.value.size() <= 4) {
                // Values of 4 bytes or less sit left-aligned in the value field and are padded
                // with zeros, so a 2-byte short fills the first two bytes.
                Bytes v = e.value;
                v.resize(4, 0);
                out.insert(out.end(), v.begin(), v.end());
            } else {
                // The offset is absolute from the TIFF header, because offsets[i] counts from the
                // header's first byte.
                put32(out, data_at + static_cast<std::uint32_t>(data.size()));
                data.insert(data.end(), e.value.begin(), e.value.end());
                // Keeps each value on an even offset, matching the rounding used when offsets were
                // computed.
                if (data.size() & 1) data.push_back(0);
            }
        }
        // Only IFD0 links onward, and only to IFD1 when IFD1 has entries. Every other directory
        // ends the chain with 0.
        put32(out, i == 0 && !dirs[4].empty() ? offsets[4] : 0);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// Returns the writer rather than built bytes, so a test can add entries before calling build. It
// fills IFD0, Exif and GPS directories, so build also adds two pointer entries to IFD0. There is
// no interop or IFD1 directory.
ExifWriter camera_exif(bool little_endian) {
    ExifWriter w(little_endian);
    w.ascii(Dir::ifd0, 0x010F, "Canon")
        .ascii(Dir::ifd0, 0x0110, "Canon EOS 5D")
        .ascii(Dir::ifd0, 0x0131, "Firmware 1.0")
        .shorts(Dir::ifd0, 0x0112, {1})
        .rationals(Dir::ifd0, 0x011A, {{72, 1}})
        .rationals(Dir::ifd0, 0x011B, {{72, 1}})
        .shorts(Dir::ifd0, 0x0128, {2})
        .rationals(Dir::exif, 0x829A, {{1, 125}})
        .rationals(Dir::exif, 0x829D, {{28, 10}})
        .shorts(Dir::exif, 0x8827, {400})
        .ascii(Dir::exif, 0x9003, "2023:07:14 09:05:00")
        .ascii(Dir::exif, 0x9004, "2023:07:14 09:05:01")
        .shorts(Dir::exif, 0x9209, {16})
        .rationals(Dir::exif, 0x920A, {{50, 1}})
        .shorts(Dir::exif, 0xA403, {0})
        .ascii(Dir::gps, 0x0001, "N")
        .rationals(Dir::gps, 0x0002, {{40, 1}, {26, 1}, {46302, 1000}})
        .ascii(Dir::gps, 0x0003, "W")
        .rationals(Dir::gps, 0x0004, {{79, 1}, {56, 1}, {55903, 1000}});
    return w;
}

// Compresses a synthetic image into memory with libjpeg. components 1 selects grayscale input and
// any other value RGB. Each row holds width*components samples. With the standard error manager, a
// libjpeg error ends the process instead of throwing.
Bytes make_jpeg(int width, int height, int components, int quality, bool progressive) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates buf. buf stays valid after jpeg_destroy_compress, so the bytes are
    // copied out and buf is freed last.
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults needs in_color_space set first and resets other parameters. That is why
    // the quality, header and progression settings come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.write_JFIF_header = TRUE;
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width * components));
    // The seed is fixed, so the pixel noise, and with it the compressed bytes, are the same on
    // every run with the same arguments.
    std::mt19937 rng(7);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<JSAMPLE>((i * 3 + cinfo.next_scanline * 5 + (rng() & 15)) & 0xFF);
        JSAMPROW r[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, r, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buf, buf + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buf);
    return out;
}

namespace {
// libpng write callback: appends each block to the Bytes that make_png registered as the io
// pointer.
void png_append(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + len);
}
// Nothing to flush, since output goes straight into memory.
void png_noflush(png_structp) {}
}  // namespace

// Builds a non-interlaced PNG in memory with libpng, with every row identical. color_type and
// bit_depth go straight to IHDR, so the caller must pass a combination libpng accepts.
Bytes make_png(int width, int height, int color_type, int bit_depth, bool transparency) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, png_append, png_noflush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bit_depth, color_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
    png_byte alpha[2] = {0, 255};
    png_color_16 key{};
    // For palette images, tRNS carries the two alpha values. For other types no alpha list is
    // passed and only the key colour is used.
    if (transparency) png_set_tRNS(png, info, alpha, color_type == PNG_COLOR_TYPE_PALETTE ? 2 : 0, &key);
    png_write_info(png, info);
    int channels = color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_PALETTE ? 1
                   : color_type == PNG_COLOR_TYPE_GRAY_ALPHA                                 ? 2
                   : color_type == PNG_COLOR_TYPE_RGB                                        ? 3
                                                                                             : 4;
    // Bytes per row round partial bytes up: width 3 gray at 1 bit is (3+7)/8 = 1 byte, and width 3
    // RGB at 8 bits is 9. Palette rows are all zero so every index stays inside the two-entry
    // palette; other images use 0x11.
    std::vector<png_byte> row(static_cast<std::size_t>((width * channels * bit_depth + 7) / 8),
                              color_type == PNG_COLOR_TYPE_PALETTE ? 0x00 : 0x11);
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Encodes a flat 0x80 RGB image at quality 80 with libwebp. If encoding fails, size is 0 and the
// result is empty.
Bytes make_webp(int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3), 0x80);
    std::uint8_t* out = nullptr;
    std::size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, 80, &out);
    Bytes result(out, out + size);
    WebPFree(out);
    return result;
}

// The 16-bit big-endian length counts itself plus the payload but not the marker, so a 10-byte
// payload gives 00 0C. Payloads above 65,533 bytes do not fit the field.
Bytes jpeg_segment(std::uint8_t marker, const Bytes& payload) {
    Bytes s = {0xFF, marker, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
               static_cast<std::uint8_t>((payload.size() + 2) & 0xFF)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

// An APP1 segment whose payload is the six-byte Exif identifier followed by the TIFF block.
Bytes exif_app1(const Bytes& tiff_block) {
    return jpeg_segment(0xE1, concat({{'E', 'x', 'i', 'f', 0, 0}, tiff_block}));
}

// Chunk layout is length, type, data, CRC. The CRC skips the 4 length bytes, covers type and data,
// and is stored big-endian. type must be exactly 4 bytes for the chunk to be well formed.
Bytes png_chunk(const std::string& type, const Bytes& data) {
    Bytes c;
    auto n = static_cast<std::uint32_t>(data.size());
    c = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
         static_cast<std::uint8_t>(n)};
    c.insert(c.end(), type.begin(), type.end());
    c.insert(c.end(), data.begin(), data.end());
    uLong crc = crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4));
    for (int s = 24; s >= 0; s -= 8) c.push_back(static_cast<std::uint8_t>(crc >> s));
    return c;
}

Bytes jpeg_with_segments(const Bytes& jpeg, const std::vector<Bytes>& segments) {
    // Keeps the first two bytes (SOI) and places the segments ahead of everything the encoder
    // wrote, including its JFIF APP0.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const auto& s : segments) out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes png_with_chunks(const Bytes& png, const std::vector<Bytes>& chunks) {
    // The 8-byte signature plus IHDR (4 length, 4 type, 13 data, 4 CRC). This relies on IHDR being
    // the first chunk, as libpng writes it.
    const std::size_t after_ihdr = 8 + 25;
    Bytes out(png.begin(), png.begin() + after_ihdr);
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    out.insert(out.end(), png.begin() + after_ihdr, png.end());
    return out;
}

namespace {
// RIFF fields are little-endian and box fields big-endian, hence two writers.
void le32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void be32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// A box is a 32-bit size that includes the 8-byte header, then the 4-character type, then the
// body.
Bytes box(const std::string& type, const Bytes& body) {
    Bytes b;
    be32(b, static_cast<std::uint32_t>(body.size() + 8));
    b.insert(b.end(), type.begin(), type.end());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
}  // namespace

// Turns a simple lossy WebP into the extended form: a VP8X header, the original image chunk, then
// an EXIF chunk, all under a new RIFF size. The input's first chunk must be VP8 with a key-frame
// header at its start.
Bytes webp_with_exif(const Bytes& simple, const Bytes& tiff_block) {
    // The simple file is RIFF, size, WEBP, then one VP8 chunk.
    Bytes image_chunk(simple.begin() + 12, simple.end());
    std::uint32_t w = 0, h = 0;
    // VP8 frame header: 3 bytes tag, 3 bytes start code, then 14-bit width and height.
    const std::size_t frame = 12 + 8;
    // Dimensions are 14-bit little-endian. The mask drops the two top bits of each field, so they
    // never reach VP8X.
    w = (simple[frame + 6] | (simple[frame + 7] << 8)) & 0x3FFF;
    h = (simple[frame + 8] | (simple[frame + 9] << 8)) & 0x3FFF;
    Bytes vp8x = {'V', 'P', '8', 'X'};
    // The VP8X payload is 10 bytes: flags, 3 reserved bytes, then 24-bit width and height.
    le32(vp8x, 10);
    vp8x.push_back(0x08);  // EXIF present
    vp8x.insert(vp8x.end(), {0, 0, 0});
    // Canvas sizes are stored minus one, so a 16x16 image gives 0F 00 00 twice.
    for (std::uint32_t v : {w - 1, h - 1})
        for (int i = 0; i < 3; ++i) vp8x.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    Bytes exif = {'E', 'X', 'I', 'F'};
    le32(exif, static_cast<std::uint32_t>(tiff_block.size()));
    exif.insert(exif.end(), tiff_block.begin(), tiff_block.end());
    // The size field keeps the block's real length, but a pad byte keeps the next chunk on an even
    // boundary.
    if (tiff_block.size() & 1) exif.push_back(0);
    Bytes body = concat({{'W', 'E', 'B', 'P'}, vp8x, image_chunk, exif});
    Bytes out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after the size field, starting at WEBP.
    le32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Builds a HEIF shell whose only item is the Exif block, stored either in meta's idat box or in an
// mdat after meta. The item begins with a 4-byte zero offset, so the TIFF header starts right
// after it.
Bytes heif_with_exif(const Bytes& tiff_block, bool in_idat) {
    Bytes ftyp = box("ftyp", concat({text_bytes("heic"), {0, 0, 0, 0}, text_bytes("mif1"), text_bytes("heic")}));
    Bytes item = concat({{0, 0, 0, 0}, tiff_block});  // no bytes between the offset word and the header
    // infe version 2: item id 1, protection index 0, type Exif and an empty name.
    Bytes infe = box("infe", concat({{2, 0, 0, 0}, {0, 1}, {0, 0}, text_bytes("Exif"), {0}}));
    Bytes iinf = box("iinf", concat({{0, 0, 0, 0}, {0, 1}, infe}));
    // iloc version 1. Construction method 1 makes the offset relative to idat's data; method 0
    // makes it a file offset.
    auto iloc_for = [&](std::uint32_t offset) {
        Bytes body = {1, 0, 0, 0, 0x44, 0x00, 0, 1, 0, 1};  // v1, 4-byte offsets and lengths, one item, id 1
        body.insert(body.end(), {0, static_cast<std::uint8_t>(in_idat ? 1 : 0)});  // construction method
        body.insert(body.end(), {0, 0, 0, 1});                                     // data reference 0, one extent
        be32(body, offset);
        be32(body, static_cast<std::uint32_t>(item.size()));
        return box("iloc", body);
    };
    Bytes hdlr = box("hdlr", concat({{0, 0, 0, 0}, {0, 0, 0, 0}, text_bytes("pict"), Bytes(12, 0), {0}}));
    if (in_idat) {
        Bytes meta = box("meta", concat({{0, 0, 0, 0}, hdlr, iinf, iloc_for(0), box("idat", item)}));
        return concat({ftyp, meta});
    }
    // The file offset of mdat's data depends on meta's size, and meta contains that offset.
    // Because the offset field has a fixed width, a meta built with offset 0 already has the final
    // size. The item starts after ftyp (24 bytes), meta and mdat's 8-byte header.
    Bytes probe = box("meta", concat({{0, 0, 0, 0}, hdlr, iinf, iloc_for(0)}));
    auto offset = static_cast<std::uint32_t>(ftyp.size() + probe.size() + 8);
    Bytes meta = box("meta", concat({{0, 0, 0, 0}, hdlr, iinf, iloc_for(offset)}));
    return concat({ftyp, meta, box("mdat", item)});
}

// Builds a grayscale progressive JPEG from an explicit script of 127 scans. resize keeps only the
// first scans entries, so scans=1 gives just the DC scan.
Bytes make_jpeg_of_scans(int width, int height, int scans) {
    std::vector<jpeg_scan_info> script;
    // Entry fields: one component, index 0, spectral range Ss..Se, then Ah and Al. This entry is
    // the DC scan at full precision.
    script.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
    // First pass over each AC coefficient alone with Al=1, which drops the lowest bit.
    for (int k = 1; k <= 63; ++k) script.push_back({1, {0, 0, 0, 0}, k, k, 0, 1});
    // Refinement scans with Ah=1 and Al=0, which send the dropped bit.
    for (int k = 1; k <= 63; ++k) script.push_back({1, {0, 0, 0, 0}, k, k, 1, 0});
    script.resize(static_cast<std::size_t>(scans));
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    // scan_info must be set after jpeg_set_defaults, which resets it. script has to stay alive
    // until jpeg_finish_compress.
    cinfo.scan_info = script.data();
    cinfo.num_scans = scans;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<JSAMPLE>((i * 7 + cinfo.next_scanline * 3) & 0xFF);
        JSAMPROW r[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, r, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buf, buf + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buf);
    return out;
}

// Copies the JPEG up to its last two bytes, taken to be EOI. It then appends the last scan (header
// and entropy data) extra more times, followed by a new EOI, so extra=2 leaves three identical
// final scans. If no FF DA is found, last stays 0 and everything before EOI is repeated.
Bytes with_repeated_last_scan(const Bytes& jpeg, int extra) {
    // In entropy-coded data 0xFF is followed by 0x00 or a restart marker, so
    // FF DA is always a scan header.
    std::size_t last = 0;
    // Starts at 2 to skip SOI, and keeps overwriting last so it ends at the final scan header.
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) last = i;
    const std::size_t eoi = jpeg.size() - 2;
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(eoi));
    for (int i = 0; i < extra; ++i)
        out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(last),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(eoi));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Like heif_with_exif with the item in mdat, but the iloc lists decoys extra items (ids 2 upward)
// before the Exif item, which has id 1.
Bytes heif_with_items(const Bytes& tiff_block, std::uint32_t decoys, bool zero_width) {
    Bytes ftyp = box("ftyp", concat({text_bytes("heic"), {0, 0, 0, 0}, text_bytes("mif1"), text_bytes("heic")}));
    Bytes item = concat({{0, 0, 0, 0}, tiff_block});
    Bytes infe = box("infe", concat({{2, 0, 0, 0}, {0, 1}, {0, 0}, text_bytes("Exif"), {0}}));
    Bytes iinf = box("iinf", concat({{0, 0, 0, 0}, {0, 1}, infe}));
    Bytes hdlr = box("hdlr", concat({{0, 0, 0, 0}, {0, 0, 0, 0}, text_bytes("pict"), Bytes(12, 0), {0}}));
    // iloc version 2. Byte 4 packs the offset and length sizes (4 and 4, or 0 and 0); byte 5 sets
    // base-offset size 4 and index size 0. With decoys=2 and normal widths, each item record takes
    // 22 bytes, so the body is 10+3*22=76 bytes.
    auto iloc_for = [&](std::uint32_t item_at) {
        // Version 2: 32-bit item count and ids; base offsets 4 bytes wide.
        Bytes body = {2, 0, 0, 0, static_cast<std::uint8_t>(zero_width ? 0x00 : 0x44), 0x40};
        be32(body, decoys + 1);
        for (std::uint32_t i = 0; i < decoys; ++i) {
            be32(body, 2 + i);
            body.insert(body.end(), {0, 0, 0, 0});  // construction method 0, data reference 0
            be32(body, 0);                          // base
            if (zero_width) {
                // 65,535 extents whose offset and length are 0 bytes wide, so the decoy's record
                // ends right after the count.
                body.insert(body.end(), {0xFF, 0xFF});
            } else {
                body.insert(body.end(), {0, 1});
                // Each decoy points at the first 4 bytes of the Exif item.
                be32(body, item_at);
                be32(body, 4);
            }
        }
        be32(body, 1);
        body.insert(body.end(), {0, 0, 0, 0});
        // With zero-width fields, the Exif item's location comes from its base alone.
        if (zero_width) {
            be32(body, item_at);  // from the base to the end of the file
            body.insert(body.end(), {0, 1});
        } else {
            be32(body, 0);
            body.insert(body.end(), {0, 1});
            be32(body, item_at);
            be32(body, static_cast<std::uint32_t>(item.size()));
        }
        return box("iloc", body);
    };
    // Same fixed-width probe as in heif_with_exif: the record sizes do not depend on item_at, so
    // the probe meta already has the final size.
    Bytes probe = box("meta", concat({{0, 0, 0, 0}, hdlr, iinf, iloc_for(0)}));
    auto item_at = static_cast<std::uint32_t>(ftyp.size() + probe.size() + 8);
    Bytes meta = box("meta", concat({{0, 0, 0, 0}, hdlr, iinf, iloc_for(item_at)}));
    return concat({ftyp, meta, box("mdat", item)});
}

// Encodes a real 16x16 picture and overwrites only the width and height fields at byte 26, leaving
// compressed data for 16x16. Values are cut to 14 bits, so 20000 becomes 3616, and the top two
// bits of each field are cleared.
Bytes webp_claiming(int width, int height) {
    Bytes webp = make_webp(16, 16);
    // RIFF header (12), chunk header (8), frame tag (3), start code (3).
    const std::size_t dims = 12 + 8 + 6;
    webp[dims] = static_cast<std::uint8_t>(width & 0xFF);
    webp[dims + 1] = static_cast<std::uint8_t>((width >> 8) & 0x3F);
    webp[dims + 2] = static_cast<std::uint8_t>(height & 0xFF);
    webp[dims + 3] = static_cast<std::uint8_t>((height >> 8) & 0x3F);
    return webp;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TempDir::TempDir() {
    // mkdtemp replaces the XXXXXX in place, so pattern's buffer receives the created folder's
    // name.
    std::string pattern = (std::filesystem::temp_directory_path() / "zelt-image-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}
TempDir::~TempDir() {
    std::error_code ec;
    // Gives the owner full rights on the folder first, so remove_all can delete it even if a test
    // changed its mode. Both calls report into ec, so errors are ignored and the destructor does
    // not throw.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(m_path, ec);
}
// Creates or overwrites name inside the folder in binary mode and returns the full path. The
// stream flushes and closes when f goes out of scope.
std::string TempDir::write(const std::string& name, const Bytes& content) const {
    auto p = m_path / name;
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return p.string();
}

Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Reads the whole file as bytes. A file that cannot be opened yields an empty vector.
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace zelt::image_privacy::fixtures

#include <tiffio.h>

namespace zelt::image_privacy::fixtures {

Bytes make_gif_1x1() {
    return {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,
            0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
}

// Builds an uncompressed BMP with every palette and pixel byte set to 0x40. Rows are padded to 4
// bytes, so width 3 at 24 bpp gives 9 bytes rounded to 12. Depths up to 8 get a palette of 2^bpp
// entries of 4 bytes each, so 8 bpp adds 1024 bytes before the pixels.
Bytes make_bmp(int width, int height, int bpp) {
    std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    std::size_t palette = bpp <= 8 ? (std::size_t(1) << bpp) * 4 : 0;
    std::size_t offset = 14 + 40 + palette;
    std::size_t total = offset + stride * static_cast<std::size_t>(height);
    Bytes b;
    auto p16 = [&](std::uint32_t v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); };
    auto p32 = [&](std::uint32_t v) { p16(v & 0xFFFF), p16(v >> 16); };
    b = {'B', 'M'};
    // File header: total size, reserved, pixel data offset. Then comes a 40-byte info header with
    // positive height, one plane, no compression and the pixel data size.
    p32(static_cast<std::uint32_t>(total)), p32(0), p32(static_cast<std::uint32_t>(offset));
    p32(40), p32(static_cast<std::uint32_t>(width)), p32(static_cast<std::uint32_t>(height)), p16(1),
        p16(static_cast<std::uint32_t>(bpp));
    p32(0), p32(static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height))), p32(2835), p32(2835), p32(0),
        p32(0);
    // Fills the palette and the pixels. For 8 bpp every index is 0x40 = 64, inside the 256-entry
    // palette.
    b.resize(total, 0x40);
    return b;
}

// Writes a contiguous-pixel TIFF through libtiff, one row per strip, with every sample byte 0x22.
// Three or more samples are tagged RGB and fewer grayscale; with 2 or 4 samples the last is
// declared unassociated alpha. Throws if the file cannot be opened, and writes Make only when make
// is non-empty.
void write_tiff(const std::string& path, int width, int height, int samples, int bits, bool floating,
                const std::string& make) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) throw std::runtime_error("cannot write " + path);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (samples == 4 || samples == 2) {
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    if (!make.empty()) TIFFSetField(t, TIFFTAG_MAKE, make.c_str());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width * samples * bits / 8), 0x22);
    for (int y = 0; y < height; ++y) TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
    TIFFClose(t);
}

}  // namespace zelt::image_privacy::fixtures

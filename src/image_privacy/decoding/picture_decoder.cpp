/*
 * Checks that a picture file decodes, choosing the library by extension, and returns its width,
 * height and pixel layout while keeping no pixels. Each decoder first passes the declared size
 * through checked, which bounds width × height × bytes per pixel by k_decode_limit_bytes. All but
 * BMP then decode the image into scratch buffers that are thrown away, so a damaged body yields
 * nullopt. Library errors become nullopt.
 */
#include "image_privacy/decoding/picture_decoder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "image_privacy/bytes/byte_source.hpp"
#include "lib/text.hpp"
#include "lib/unique_fd.hpp"

namespace zelt::image_privacy {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A descriptor of its own for a library that reads (and later closes) one,
// positioned at the start of the file.
UniqueFd own_descriptor(int fd) {
    // The libraries read from the current offset, so the copy is rewound; a failed seek leaves it
    // invalid.
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (copy.valid() && ::lseek(copy.get(), 0, SEEK_SET) != 0) copy.reset();
    return copy;
}

FilePtr stdio_file(int fd) {
    UniqueFd copy = own_descriptor(fd);
    if (!copy.valid()) return nullptr;
    FilePtr file(::fdopen(copy.get(), "rb"));
    // fdopen takes the descriptor only on success; if it fails, copy still owns it and closes it
    // on return.
    if (file) (void)copy.release();  // the stream closes it now
    return file;
}

bool within_limit(std::uint64_t w, std::uint64_t h, PixelLayout layout) {
    std::uint64_t bpp = bytes_per_pixel(layout);
    // Dividing avoids overflow in w * h: h > limit / w means w * h already exceeds the limit.
    if (w != 0 && h > k_decode_limit_bytes / w) return false;
    std::uint64_t pixels = w * h;
    // pixels <= limit / bpp is pixels * bpp <= limit without the multiply; a zero width gives zero
    // pixels and passes.
    return pixels <= k_decode_limit_bytes / bpp;
}

std::optional<Picture> checked(std::uint64_t w, std::uint64_t h, PixelLayout layout) {
    if (w > UINT32_MAX || h > UINT32_MAX || !within_limit(w, h, layout)) return std::nullopt;
    return Picture{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), layout};
}

// ---- PNG ----

struct PngErrorJump {
    std::jmp_buf jump;
};
// libpng's error handler must not return; jumping to the setjmp in decode_png turns any libpng
// error into nullopt.
[[noreturn]] void png_fail(png_structp png, png_const_charp) {
    auto* ctx = static_cast<PngErrorJump*>(png_get_error_ptr(png));
    std::longjmp(ctx->jump, 1);
}
void png_quiet(png_structp, png_const_charp) {}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// A tRNS chunk counts as alpha: paletted with tRNS reports rgba8, 16-bit gray with tRNS la16, and
// 8-bit RGB without it rgb8.
PixelLayout png_layout(int color, int depth, bool transparency) {
    bool wide = depth == 16;
    switch (color) {
        case PNG_COLOR_TYPE_GRAY:
            return transparency ? (wide ? PixelLayout::la16 : PixelLayout::la8)
                                : (wide ? PixelLayout::l16 : PixelLayout::l8);
        case PNG_COLOR_TYPE_GRAY_ALPHA: return wide ? PixelLayout::la16 : PixelLayout::la8;
        case PNG_COLOR_TYPE_PALETTE: return transparency ? PixelLayout::rgba8 : PixelLayout::rgb8;
        case PNG_COLOR_TYPE_RGB_ALPHA: return wide ? PixelLayout::rgba16 : PixelLayout::rgba8;
        default:
            return transparency ? (wide ? PixelLayout::rgba16 : PixelLayout::rgba8)
                                : (wide ? PixelLayout::rgb16 : PixelLayout::rgb8);
    }
}

// Everything that longjmp may skip over is created before setjmp.
std::optional<Picture> decode_png(std::FILE* file) {
    PngErrorJump ctx;
    PngReader r;
    std::vector<png_byte> row;
    std::optional<Picture> result;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, png_fail, png_quiet);
    if (!r.png) return std::nullopt;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return std::nullopt;
    // After any later libpng error, control lands here and returns; r's destructor then frees the
    // structs.
    if (setjmp(ctx.jump)) return std::nullopt;
    // Raises libpng's width and height caps to the PNG maximum, so checked decides by memory what
    // is too large.
    png_set_user_limits(r.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_init_io(r.png, file);
    png_read_info(r.png, r.info);
    png_uint_32 w = png_get_image_width(r.png, r.info), h = png_get_image_height(r.png, r.info);
    bool transparency = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    result =
        checked(w, h, png_layout(png_get_color_type(r.png, r.info), png_get_bit_depth(r.png, r.info), transparency));
    if (!result) return std::nullopt;
    // An interlaced image must be read once per pass, seven for Adam7, all h rows each time; a
    // plain image has one pass.
    int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    // The row size is taken after png_read_update_info so it matches what png_read_row writes; the
    // one row is overwritten and discarded.
    row.resize(png_get_rowbytes(r.png, r.info));
    for (int p = 0; p < passes; ++p)
        for (png_uint_32 y = 0; y < h; ++y) png_read_row(r.png, row.data(), nullptr);
    return result;
}

// ---- JPEG ----

struct JpegErrorJump {
    // mgr comes first, so the pointer libjpeg hands back as cinfo->err also points at the whole
    // struct, as jpeg_fail assumes.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
// libjpeg's error_exit must not return; the jump to decode_jpeg's setjmp turns a fatal error into
// nullopt.
[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
    auto* ctx = reinterpret_cast<JpegErrorJump*>(cinfo->err);
    std::longjmp(ctx->jump, 1);
}
void jpeg_quiet(j_common_ptr) {}

// A scan that refines nothing (a repeated scan, say) is a crafted file's way
// to make the decoder walk every block again for free: stop at the first.
void jpeg_message(j_common_ptr cinfo, int level) {
    // Negative levels are warnings; only this one is made fatal, through error_exit, which jumps
    // and never returns.
    if (level < 0 && cinfo->err->msg_code == JWRN_BOGUS_PROGRESSION) cinfo->err->error_exit(cinfo);
    if (level < 0) ++cinfo->err->num_warnings;
}

// Called between pieces of input; stops a file that carries more scans than
// any encoder writes.
void limit_scans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    // Going past k_max_jpeg_scans ends the decode through the same jump as an error.
    if (d->input_scan_number > k_max_jpeg_scans) cinfo->err->error_exit(cinfo);
}

struct JpegReader {
    jpeg_decompress_struct cinfo{};
    volatile bool created = false;  // set after setjmp, read after a jump
    ~JpegReader() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

std::optional<Picture> decode_jpeg(std::FILE* file) {
    JpegErrorJump err;
    JpegReader r;
    jpeg_progress_mgr progress{};
    std::vector<JSAMPLE> row;
    std::optional<Picture> result;
    r.cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.output_message = jpeg_quiet;
    err.mgr.emit_message = jpeg_message;
    // Every object the jump could skip is declared above; after a jump, r's destructor destroys
    // the decompressor only if created was set.
    if (setjmp(err.jump)) return std::nullopt;
    jpeg_create_decompress(&r.cinfo);
    r.created = true;
    r.cinfo.mem->max_memory_to_use = static_cast<long>(k_decode_limit_bytes);
    progress.progress_monitor = limit_scans;
    // libjpeg calls limit_scans periodically while it works, which is where the scan count is
    // checked.
    r.cinfo.progress = &progress;
    jpeg_stdio_src(&r.cinfo, file);
    jpeg_read_header(&r.cinfo, TRUE);
    // One component reports l8 and any other count rgb8; the row buffer below is sized from
    // output_components, not from this layout.
    PixelLayout layout = r.cinfo.num_components == 1 ? PixelLayout::l8 : PixelLayout::rgb8;
    result = checked(r.cinfo.image_width, r.cinfo.image_height, layout);
    if (!result) return std::nullopt;
    jpeg_start_decompress(&r.cinfo);
    row.resize(std::size_t(r.cinfo.output_width) * std::size_t(r.cinfo.output_components));
    JSAMPROW rows[1] = {row.data()};
    while (r.cinfo.output_scanline < r.cinfo.output_height) jpeg_read_scanlines(&r.cinfo, rows, 1);
    jpeg_finish_decompress(&r.cinfo);
    return result;
}

// ---- GIF: the logical screen, decoded as RGBA; the first frame must decode ----

struct GifCloser {
    void operator()(GifFileType* g) const {
        int e = 0;
        DGifCloseFile(g, &e);
    }
};

std::optional<Picture> decode_gif(int fd) {
    int error = 0;
    UniqueFd copy = own_descriptor(fd);
    if (!copy.valid()) return std::nullopt;
    std::unique_ptr<GifFileType, GifCloser> gif(
        DGifOpenFileHandle(copy.release(), &error));  // closes it, even on failure
    if (!gif) return std::nullopt;
    auto result = checked(std::uint64_t(gif->SWidth), std::uint64_t(gif->SHeight), PixelLayout::rgba8);
    // checked alone would accept a zero width, since w * h is then zero, so nonpositive screen
    // sizes are refused here.
    if (!result || gif->SWidth <= 0 || gif->SHeight <= 0) return std::nullopt;
    // Records are walked until the first image descriptor: extensions are skipped block by block,
    // and reaching the trailer first means the file has no frame.
    while (true) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::nullopt;
        if (type == TERMINATE_RECORD_TYPE) return std::nullopt;  // no frame at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return std::nullopt;
            while (ext != nullptr)
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return std::nullopt;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
        int fw = gif->Image.Width, fh = gif->Image.Height;
        if (fw < 0 || fh < 0) return std::nullopt;
        // The frame's own size is bounded separately from the screen's, at four bytes a pixel like
        // rgba8.
        if (std::uint64_t(fw) * std::uint64_t(fh) > k_decode_limit_bytes / 4) return std::nullopt;
        std::vector<GifPixelType> line(static_cast<std::size_t>(fw) + 1);
        for (int y = 0; y < fh; ++y)
            if (DGifGetLine(gif.get(), line.data(), fw) == GIF_ERROR) return std::nullopt;
        return result;
    }
}

// ---- WebP ----

std::uint32_t le32_at(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
           (std::uint32_t(b[at + 3]) << 24);
}

// The bytes the decoder needs: the RIFF file up to the end of its VP8 or VP8L
// chunk (chunks after it hold metadata). nullopt when that chunk is not all
// in the file, or the file is shorter than its RIFF header says.
std::optional<std::uint64_t> webp_image_end(ByteSource& s) {
    std::array<std::uint8_t, 12> h{};
    if (!s.read(0, h) || std::memcmp(h.data(), "RIFF", 4) != 0 || std::memcmp(h.data() + 8, "WEBP", 4) != 0)
        return std::nullopt;
    // The RIFF size counts bytes after the first 8, so a size of 100 ends the file at byte 108.
    const std::uint64_t end = std::uint64_t(le32_at(h, 4)) + 8;
    if (end > s.size()) return std::nullopt;
    std::uint64_t pos = 12;
    while (end - pos >= 8) {
        if (!s.read(pos, {h.data(), 8})) return std::nullopt;
        const std::uint64_t size = le32_at(h, 4);
        // A chunk claiming more than is left before end is refused, which also keeps pos + 8 +
        // size within end.
        if (size > end - pos - 8) return std::nullopt;
        // Chunks before the image chunk, an extended header among them, stay in the prefix handed
        // to the decoder.
        if (std::memcmp(h.data(), "VP8 ", 4) == 0 || std::memcmp(h.data(), "VP8L", 4) == 0) return pos + 8 + size;
        // Chunk data is padded to even length: a 5-byte chunk at 12 moves pos to 12 + 8 + 5 + 1 =
        // 26.
        pos += 8 + size + (size & 1);
        if (pos > end) return std::nullopt;
    }
    return std::nullopt;
}

struct WebPOutput {
    WebPDecoderConfig config;
    ~WebPOutput() { WebPFreeDecBuffer(&config.output); }
};

std::optional<Picture> decode_webp(ByteSource& s) {
    auto end = webp_image_end(s);
    if (!end) return std::nullopt;
    // Only that prefix is read, so metadata chunks after the image are never loaded.
    auto bytes = s.bytes(0, *end);
    if (!bytes) return std::nullopt;
    // The RIFF size now ends with the image, as the decoder wants it to.
    const auto riff = static_cast<std::uint32_t>(*end - 8);
    // With end 1000, the value 992 is written back into bytes 4 to 7, lowest byte first.
    for (int i = 0; i < 4; ++i) (*bytes)[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    WebPOutput out;
    if (!WebPInitDecoderConfig(&out.config)) return std::nullopt;
    if (WebPGetFeatures(bytes->data(), bytes->size(), &out.config.input) != VP8_STATUS_OK) return std::nullopt;
    const auto& features = out.config.input;
    if (features.has_animation || features.width <= 0 || features.height <= 0) return std::nullopt;
    PixelLayout layout = features.has_alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
    auto result = checked(std::uint64_t(features.width), std::uint64_t(features.height), layout);
    if (!result) return std::nullopt;
    // The decoder allocates the picture itself, once the headers it reads
    // first have held; a truncated stream then stops on its first rows.
    out.config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
    // A damaged image body fails here; whatever WebPDecode allocated is freed by WebPOutput.
    if (WebPDecode(bytes->data(), bytes->size(), &out.config) != VP8_STATUS_OK) return std::nullopt;
    return result;
}

// ---- TIFF: the first directory ----

int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// Accepts 32-bit float RGB or RGBA, or integer samples up to 16 bits; integer depths other than 16
// report as 8-bit, so 1-bit gray gives l8.
std::optional<PixelLayout> tiff_layout(std::uint16_t photometric, std::uint16_t spp, std::uint16_t bps,
                                       std::uint16_t format) {
    bool is_float = format == SAMPLEFORMAT_IEEEFP;
    if (is_float && bps != 32) return std::nullopt;
    if (!is_float && bps > 16) return std::nullopt;
    bool wide = bps == 16;
    switch (photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            if (is_float) return std::nullopt;
            if (spp == 1) return wide ? PixelLayout::l16 : PixelLayout::l8;
            if (spp == 2) return wide ? PixelLayout::la16 : PixelLayout::la8;
            return std::nullopt;
        case PHOTOMETRIC_RGB:
            if (spp == 3) return is_float ? PixelLayout::rgb32f : wide ? PixelLayout::rgb16 : PixelLayout::rgb8;
            if (spp == 4) return is_float ? PixelLayout::rgba32f : wide ? PixelLayout::rgba16 : PixelLayout::rgba8;
            return std::nullopt;
        case PHOTOMETRIC_PALETTE:
        case PHOTOMETRIC_YCBCR:
        case PHOTOMETRIC_SEPARATED:
            if (is_float || wide) return std::nullopt;
            return PixelLayout::rgb8;
        default: return std::nullopt;
    }
}

std::optional<Picture> decode_tiff(int fd) {
    std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(k_decode_limit_bytes));
    UniqueFd copy = own_descriptor(fd);
    if (!copy.valid()) return std::nullopt;
    // "m": read, not map, so a file cut short meanwhile fails a read instead of
    // faulting the process.
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFFdOpenExt(copy.get(), "picture", "rm", options.get()));
    if (!tif) return std::nullopt;  // a failed open leaves the descriptor to us
    (void)copy.release();           // TIFFClose closes it now
    std::uint32_t w = 0, h = 0;
    std::uint16_t photometric = 0, spp = 1, bps = 1, format = SAMPLEFORMAT_UINT;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h))
        return std::nullopt;
    // Photometric interpretation has no default here: a file without it is refused.
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) return std::nullopt;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    auto layout = tiff_layout(photometric, spp, bps, format);
    if (!layout) return std::nullopt;
    auto result = checked(w, h, *layout);
    if (!result) return std::nullopt;
    bool tiled = TIFFIsTiled(tif.get()) != 0;
    // One strip or tile's decoded byte count; a single buffer of that size is reused for every
    // piece.
    tmsize_t size = tiled ? TIFFTileSize(tif.get()) : TIFFStripSize(tif.get());
    // A size of zero or less means libtiff could not compute it; a piece over the limit is refused
    // before the buffer is allocated.
    if (size <= 0 || static_cast<std::uint64_t>(size) > k_decode_limit_bytes) return std::nullopt;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tif.get()) : TIFFNumberOfStrips(tif.get());
    // Decoding every strip or tile of the first directory proves its data is intact; the pixels
    // are dropped.
    for (std::uint32_t i = 0; i < pieces; ++i) {
        tmsize_t got = tiled ? TIFFReadEncodedTile(tif.get(), i, buffer.data(), size)
                             : TIFFReadEncodedStrip(tif.get(), i, buffer.data(), size);
        if (got < 0) return std::nullopt;
    }
    return result;
}

}  // namespace

const char* color_type_name(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::l8:
        case PixelLayout::l16: return "Grayscale";
        case PixelLayout::la8:
        case PixelLayout::la16: return "Grayscale+Alpha";
        case PixelLayout::rgb8:
        case PixelLayout::rgb16: return "RGB";
        case PixelLayout::rgba8:
        case PixelLayout::rgba16: return "RGBA";
        case PixelLayout::rgb32f: return "RGB (Float)";
        case PixelLayout::rgba32f: return "RGBA (Float)";
    }
    return "Unknown";
}

const char* bit_depth_text(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::l8:
        case PixelLayout::la8:
        case PixelLayout::rgb8:
        case PixelLayout::rgba8: return "8";
        case PixelLayout::l16:
        case PixelLayout::la16:
        case PixelLayout::rgb16:
        case PixelLayout::rgba16: return "16";
        case PixelLayout::rgb32f:
        case PixelLayout::rgba32f: return "32";
    }
    return "Unknown";
}

// Channels times bytes a sample: rgb16 is 3 × 2 = 6 and rgba32f 4 × 4 = 16.
std::uint64_t bytes_per_pixel(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::l8: return 1;
        case PixelLayout::la8:
        case PixelLayout::l16: return 2;
        case PixelLayout::rgb8: return 3;
        case PixelLayout::rgba8:
        case PixelLayout::la16: return 4;
        case PixelLayout::rgb16: return 6;
        case PixelLayout::rgba16: return 8;
        case PixelLayout::rgb32f: return 12;
        case PixelLayout::rgba32f: return 16;
    }
    // A value outside the enumerators counts as the widest layout, so within_limit errs towards
    // refusing.
    return 16;
}

std::optional<Picture> decode_bmp(ByteSource& s) {
    // The headers lie in the first 138 bytes; the pixels are only measured,
    // or, run-length coded, walked.
    auto head = s.bytes(0, std::min<std::uint64_t>(s.size(), 14 + 124));
    if (!head) return std::nullopt;
    const auto& d = *head;
    auto u16 = [&](std::size_t at) { return std::uint32_t(d[at]) | (std::uint32_t(d[at + 1]) << 8); };
    // Little-endian reads; each follows a length check covering it, as header >= 56 gives the 70
    // bytes that u32(66) needs.
    auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (d.size() < 18 || d[0] != 'B' || d[1] != 'M') return std::nullopt;
    std::uint64_t pixel_offset = u32(10);
    std::uint32_t header = u32(14);
    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, bpp = 0, compression = 0, colors_used = 0, alpha_mask = 0;
    std::uint64_t palette_entry = 4;
    // A 12-byte core header holds unsigned 16-bit sizes and 3-byte palette entries; 40- to
    // 124-byte headers hold signed 32-bit sizes.
    if (header == 12) {
        if (d.size() < 26) return std::nullopt;
        width = u16(18);
        height = u16(20);
        planes = u16(22);
        bpp = u16(24);
        palette_entry = 3;
    } else if (header >= 40 && header <= 124) {
        if (d.size() < 14 + std::size_t(header)) return std::nullopt;
        width = static_cast<std::int32_t>(u32(18));
        height = static_cast<std::int32_t>(u32(22));
        planes = u16(26);
        bpp = u16(28);
        compression = u32(30);
        colors_used = u32(46);
        if (header >= 56) alpha_mask = u32(66);
    } else {
        return std::nullopt;
    }
    bool top_down = height < 0;
    // A negative height marks rows stored top-down: -600 gives 600 rows, and the 64-bit type lets
    // even INT32_MIN negate.
    std::uint64_t rows = static_cast<std::uint64_t>(top_down ? -height : height);
    if (planes != 1 || width <= 0 || rows == 0) return std::nullopt;
    // 1 and 2 are run-length coding at 8 and 4 bits, 3 is bitfields at 16 or 32; run-length data
    // may not be top-down.
    bool rle = compression == 1 || compression == 2;
    if (compression > 3 || (compression == 1 && bpp != 8) || (compression == 2 && bpp != 4) ||
        (compression == 3 && bpp != 16 && bpp != 32) || (rle && top_down))
        return std::nullopt;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
    if (bpp <= 8) {
        // A palette of colors_used entries, or 2^bpp when that is zero, must hold at most 256 and
        // fit in the file: 8 bits after a 40-byte header need 14 + 40 + 1024 = 1078 bytes.
        std::uint64_t entries = colors_used ? colors_used : (1u << bpp);
        if (entries > 256 || 14 + std::uint64_t(header) + entries * palette_entry > s.size()) return std::nullopt;
    }
    // Only 16- or 32-bit images with a nonzero alpha mask report alpha.
    PixelLayout layout = (bpp == 32 || bpp == 16) && alpha_mask != 0 ? PixelLayout::rgba8 : PixelLayout::rgb8;
    auto result = checked(static_cast<std::uint64_t>(width), rows, layout);
    if (!result) return std::nullopt;
    if (pixel_offset > s.size()) return std::nullopt;
    const std::uint64_t pixel_bytes = s.size() - pixel_offset;
    if (!rle) {
        // Rows pad to a multiple of four bytes: width 3 at 24 bits is 72 bits, and (72 + 31) / 32
        // × 4 = 12 bytes.
        std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
        // Uncompressed pixels are only measured: every padded row must fit between pixel_offset
        // and the end of the file.
        if (stride * rows > pixel_bytes) return std::nullopt;
        return result;
    }
    // Walk the run-length stream to its end-of-bitmap mark.
    std::uint64_t pos = 0;
    std::uint64_t y = 0;
    std::array<std::uint8_t, 2> pair{};
    while (y < rows) {
        if (pixel_bytes - pos < 2 || !s.read(pixel_offset + pos, pair)) return std::nullopt;
        const std::uint8_t count = pair[0], value = pair[1];
        pos += 2;
        // A nonzero count is an encoded run, and its pair is the whole run.
        if (count != 0) continue;
        // Escape 0 ends a line, 1 ends the bitmap, and 2 is a delta whose second byte moves down
        // that many rows.
        if (value == 0) {
            ++y;
        } else if (value == 1) {
            return result;
        } else if (value == 2) {
            if (pixel_bytes - pos < 2 || !s.read(pixel_offset + pos, pair)) return std::nullopt;
            y += pair[1];
            pos += 2;
        } else {
            // Other escapes start an absolute run of that many pixels, a byte each in RLE8 and
            // half rounded up in RLE4, padded to even: 5 RLE4 pixels take 3 bytes, padded to 4.
            std::size_t bytes = compression == 1 ? value : (std::size_t(value) + 1) / 2;
            bytes += bytes & 1;
            if (pixel_bytes - pos < bytes) return std::nullopt;
            pos += bytes;
        }
    }
    // Using up every row without an end-of-bitmap mark still counts as decoded.
    return result;
}

std::optional<Picture> decode_bmp(std::span<const std::uint8_t> data) {
    SpanSource s(data);
    return decode_bmp(s);
}

std::optional<Picture> decode_picture(int fd, std::string_view extension) {
    // The lowercased extension alone chooses the decoder; the content is not sniffed.
    std::string ext = ascii_lower(extension);
    if (ext == "png" || ext == "jpg" || ext == "jpeg") {
        FilePtr file = stdio_file(fd);
        if (!file) return std::nullopt;
        return ext == "png" ? decode_png(file.get()) : decode_jpeg(file.get());
    }
    if (ext == "gif") return decode_gif(fd);
    if (ext == "tif" || ext == "tiff") return decode_tiff(fd);
    if (ext == "webp" || ext == "bmp") {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        FileSource source(fd, static_cast<std::uint64_t>(st.st_size));
        return ext == "webp" ? decode_webp(source) : decode_bmp(source);
    }
    return std::nullopt;
}

}  // namespace zelt::image_privacy

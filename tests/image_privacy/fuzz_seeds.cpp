// Writes small seed inputs for the fuzzers into the folder given: EXIF blocks
// in both byte orders and each container, made by the test fixtures.
#include <filesystem>
#include <string>

#include "fixtures.hpp"

using namespace zelt::image_privacy::fixtures;

namespace {
void put(const std::filesystem::path& dir, const std::string& name, const Bytes& b) {
    std::filesystem::create_directories(dir);
    TempDir scratch;  // write() needs a TempDir; copy the result where it belongs
    std::filesystem::copy_file(scratch.write(name, b), dir / name, std::filesystem::copy_options::overwrite_existing);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::filesystem::path root = argv[1];
    Bytes be = camera_exif(false).build(), le = camera_exif(true).build();
    ExifWriter rich(true);
    rich.ascii(Dir::interop, 1, "R98")
        .longs(Dir::ifd1, 0x0201, {10})
        .floats(Dir::ifd0, 0x9999, {1.5f})
        .doubles(Dir::ifd0, 0x9998, {2.5})
        .srationals(Dir::exif, 0x9204, {{-1, 3}});
    for (auto& [name, block] : {std::pair{"be.tif", be}, std::pair{"le.tif", le}, std::pair{"rich.tif", rich.build()}})
        put(root / "exif", name, block);

    Bytes jpeg = jpeg_with_segments(make_jpeg(8, 8, 1, 50),
                                    {exif_app1(le), jpeg_segment(0xE1, text_bytes("http://ns.adobe.com/xap/1.0/")),
                                     jpeg_segment(0xFE, text_bytes("c"))});
    Bytes png = png_with_chunks(make_png(2, 2, 0, 8), {png_chunk("eXIf", be), png_chunk("tEXt", text_bytes("k"))});
    for (const auto& dir : {root / "containers", root / "strip"}) {
        put(dir, "a.jpg", jpeg);
        put(dir, "a.png", png);
    }
    put(root / "containers", "a.webp", webp_with_exif(make_webp(4, 4), be));
    put(root / "containers", "a.heic", heif_with_exif(le));
    put(root / "containers", "b.heic", heif_with_exif(be, true));
    put(root / "containers", "a.bmp", make_bmp(2, 2, 8));
    put(root / "containers", "a.tif", le);
    // Crafted files that once cost without bound.
    put(root / "containers", "zero-width.heic", heif_with_items(le, 64, true));
    put(root / "containers", "items.heic", heif_with_items(be, 8, false));
    put(root / "containers", "claims.webp", webp_claiming(13000, 13000));

    // Picture seeds: the first byte picks the decoder (png, jpg, gif, webp, tif, bmp).
    auto kind = [](std::uint8_t k, const Bytes& b) { return concat({{k}, b}); };
    put(root / "pictures", "png", kind(0, make_png(3, 2, 3, 8, true)));
    put(root / "pictures", "jpg", kind(1, make_jpeg(8, 8, 3, 50)));
    put(root / "pictures", "jpg-scans", kind(1, with_repeated_last_scan(make_jpeg(16, 16, 3, 50, true), 120)));
    put(root / "pictures", "webp-claims", kind(3, webp_claiming(13000, 13000)));
    put(root / "pictures", "gif", kind(2, make_gif_1x1()));
    put(root / "pictures", "webp", kind(3, make_webp(4, 4)));
    TempDir t;
    write_tiff(t.file("s.tif"), 2, 2, 3, 8, false, "x");
    put(root / "pictures", "tif", kind(4, read_file(t.file("s.tif"))));
    put(root / "pictures", "bmp", kind(5, make_bmp(2, 2, 24)));
    return 0;
}

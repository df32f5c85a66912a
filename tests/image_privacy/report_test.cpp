// The photo report: file facts, decoded picture, EXIF fields and position.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "fixtures.hpp"
#include "image_privacy/report/metadata_report.hpp"

namespace ip = zelt::image_privacy;
using namespace zelt::image_privacy::fixtures;
using nlohmann::ordered_json;

namespace {

constexpr const char* k_host = "maps.example.test";

// Throws on a failed scan, so the calling test fails with the cause; ordered_json keeps the
// report's key order for the comparisons.
ordered_json report(const std::string& path) {
    auto r = ip::scan_image_metadata(path, k_host);
    if (!r) throw std::runtime_error("scan failed: " + r.error());
    return ip::to_json(*r);
}

class Report : public ::testing::Test {
protected:
    // UTC is set once for the whole suite, so file times render fixed: 1700000000 becomes
    // 2023-11-14 22:13:20 and 1700000100 becomes 22:15:00.
    static void SetUpTestSuite() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Each test gets its own temporary directory, so file names can repeat across tests.
    TempDir dir;
};

TEST_F(Report, CameraJpegInFullAndInFieldOrder) {
    Bytes jpeg = jpeg_with_segments(make_jpeg(40, 30, 3), {exif_app1(camera_exif().build())});
    std::string path = dir.write("IMG_0001.jpg", jpeg);
    // utimensat takes the access time first and the modification time second; flags 0 follows
    // symlinks.
    timespec times[2] = {{1700000000, 0}, {1700000100, 0}};  // accessed, modified
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    ordered_json r = report(path);
    // Creation time depends on whether the file system records it, so it may be either a timestamp
    // or "Unknown", and it is masked with "-" before the comparison.
    std::string created = r["datetime"]["created"];
    EXPECT_TRUE(created == "Unknown" || std::regex_match(created, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << created;
    r["datetime"]["created"] = "-";
    std::string size = std::to_string(jpeg.size());
    // The expected size texts come from size_texts on the fixture's real byte count, so a change
    // in the encoder's output does not break the test.
    std::string kb = ip::size_texts(jpeg.size()).short_text;

    // Latitude 40 + 26/60 + 46.302/3600 gives 40.446195; the W reference makes the longitude
    // negative; 40 x 30 is 1200 pixels, shown as "0.0" megapixels.
    ordered_json expected = ordered_json::parse(R"J({
      "fileName": "IMG_0001.jpg", "fileSize": ")J" +
                                                kb + R"J(", "dimensions": "40 x 30",
      "gps": {"latitude": "40 deg 26 min 46.302 sec N", "longitude": "79 deg 56 min 55.903 sec W",
              "latitudeDecimal": 40.446194999999996, "longitudeDecimal": -79.94886194444445,
              "location": "GPS Location Found",
              "googleMapsUrl": "https://maps.example.test/maps?q=40.446194999999996,-79.94886194444445"},
      "camera": {"make": "Canon", "model": "Canon EOS 5D", "software": "Firmware 1.0"},
      "datetime": {"original": "2023-07-14 09:05:00", "digitized": "2023-07-14 09:05:01",
                   "modified": "2023-11-14 22:15:00", "accessed": "2023-11-14 22:13:20", "created": "-"},
      "settings": {"aperture": "f/2.8", "exposure": "1/125 s", "iso": "ISO 400", "focalLength": "50 mm",
                   "flash": "not fired, no return light detection function, suppressed",
                   "whiteBalance": "auto white balance", "orientation": "row 0 at top and column 0 at left",
                   "xResolution": "72", "yResolution": "72", "resolutionUnit": "inch"},
      "fileProperties": {"fileType": "JPEG", "fileTypeExtension": "JPG", "mimeType": "image/jpeg",
                         "bitDepth": "8", "colorType": "RGB", "imageWidth": 40, "imageHeight": 30,
                         "imageSize": "40x30", "megapixels": "0.0", "fileSizeBytes": )J" +
                                                size + R"J(,
                         "fileSizeDisplay": ")J" +
                                                kb + " (" + size + R"J( bytes)"},
      "hasExif": true, "exifFieldCount": 19})J");
    EXPECT_EQ(r.dump(2), expected.dump(2));  // the dump compares the key order too
}

TEST_F(Report, FieldsBeyondTheFileKeepTheirDefaults) {
    // A PNG without EXIF: every EXIF-derived field keeps its empty default.
    ordered_json r = report(dir.write("plain.png", make_png(3, 2, 2, 8)));
    // Without a latitude the location text is "No GPS Location" and the URL stays empty.
    EXPECT_EQ(r["gps"].dump(), R"({"latitude":"","longitude":"","latitudeDecimal":0.0,"longitudeDecimal":0.0,)"
                               R"("location":"No GPS Location","googleMapsUrl":""})");
    for (const auto* record : {"camera", "settings"})
        for (const auto& [key, value] : r[record].items()) EXPECT_EQ(value, "") << record << "." << key;
    EXPECT_EQ(r["datetime"]["original"], "");
    EXPECT_EQ(r["datetime"]["digitized"], "");
    EXPECT_EQ(r["hasExif"], false);
    EXPECT_EQ(r["exifFieldCount"], 0);
    EXPECT_EQ(r["dimensions"], "3 x 2");
}

TEST_F(Report, FileTypeComesFromTheExtensionAndExifFromTheContent) {
    Bytes jpeg = jpeg_with_segments(make_jpeg(16, 8, 1), {exif_app1(camera_exif().build())});
    struct Case {
        const char* name;
        const char* type;
        const char* ext;
        const char* mime;
        const char* dimensions;
    };
    // The type comes from the last extension, case-insensitively: ".jpg" alone is a name with no
    // extension, "photo." has an empty one, a valid multi-byte extension is upper-cased whole, and
    // an invalid byte gives UNKNOWN; HEIC has an extension text but no type.
    const Case cases[] = {
        {"photo", "Unknown", "UNKNOWN", "image/unknown", "Unknown"},
        {"photo.JpEg", "JPEG", "JPEG", "image/jpeg", "16 x 8"},
        {"photo.jpeg", "JPEG", "JPEG", "image/jpeg", "16 x 8"},
        {".jpg", "Unknown", "UNKNOWN", "image/unknown", "Unknown"},
        {"photo.png", "PNG", "PNG", "image/png", "Unknown"},  // not sniffed: the PNG decoder fails
        {"photo.gif", "GIF", "GIF", "image/gif", "Unknown"},
        {"photo.webp", "WebP", "WEBP", "image/webp", "Unknown"},
        {"photo.BMP", "BMP", "BMP", "image/bmp", "Unknown"},
        {"photo.heic", "Unknown", "HEIC", "image/unknown", "Unknown"},
        {"photo.", "Unknown", "", "image/unknown", "Unknown"},
        {"photo.\xc3\xa9xt", "Unknown", "\xc3\x89XT", "image/unknown", "Unknown"},
        {"photo.\xff", "Unknown", "UNKNOWN", "image/unknown", "Unknown"},
    };
    for (const auto& c : cases) {
        ordered_json r = report(dir.write(c.name, jpeg));
        const auto& p = r["fileProperties"];
        EXPECT_EQ(p["fileType"], c.type) << c.name;
        EXPECT_EQ(p["fileTypeExtension"], c.ext) << c.name;
        EXPECT_EQ(p["mimeType"], c.mime) << c.name;
        EXPECT_EQ(r["dimensions"], c.dimensions) << c.name;
        // EXIF is found from the content in every case, even when the name names another format or
        // none.
        EXPECT_EQ(r["hasExif"], true) << c.name;
        EXPECT_EQ(r["camera"]["make"], "Canon") << c.name;
        // When the picture does not decode, every picture-derived property falls back to "Unknown"
        // and the width to 0.
        if (std::string(c.dimensions) == "Unknown") {
            EXPECT_EQ(p["imageSize"], "Unknown");
            EXPECT_EQ(p["megapixels"], "Unknown");
            EXPECT_EQ(p["colorType"], "Unknown");
            EXPECT_EQ(p["bitDepth"], "Unknown");
            EXPECT_EQ(p["imageWidth"], 0);
        }
    }
    // The invalid byte in the name is replaced by U+FFFD, bytes EF BF BD.
    EXPECT_EQ(report(dir.write("photo.\xff", jpeg))["fileName"], "photo.\xef\xbf\xbd");
    // A cut character is one replacement, as everywhere text is repaired.
    EXPECT_EQ(report(dir.write("cut \xe2\x82.jpg", jpeg))["fileName"], "cut \xef\xbf\xbd.jpg");
}

TEST_F(Report, GpsEdgeCases) {
    using R = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    // 40 deg 26 min 46.302 sec is 40 + 0.433333 + 0.0128617 = 40.446195.
    const R lat = {{40, 1}, {26, 1}, {46302, 1000}};
    // 55.9032 seconds: 79 + 56/60 + 55.9032/3600 = 79.948862.
    const R lon = {{79, 1}, {56, 1}, {559032, 10000}};
    struct Case {
        const char* name;
        std::function<void(ExifWriter&)> write;
        const char* gps;
    };
    // A missing or lower-case reference leaves the decimal positive, while " S " is trimmed for
    // the sign but shown untrimmed; the location follows the latitude alone, and the URL needs
    // both coordinates.
    const Case cases[] = {
        {"south and west",
         [&](ExifWriter& w) {
             w.ascii(Dir::gps, 1, "S").rationals(Dir::gps, 2, lat).ascii(Dir::gps, 3, "W").rationals(Dir::gps, 4, lon);
         },
         R"({"latitude":"40 deg 26 min 46.302 sec S","longitude":"79 deg 56 min 55.9032 sec W",)"
         R"("latitudeDecimal":-40.446194999999996,"longitudeDecimal":-79.948862,"location":"GPS Location Found",)"
         R"("googleMapsUrl":"https://maps.example.test/maps?q=-40.446194999999996,-79.948862"})"},
        {"no reference", [&](ExifWriter& w) { w.rationals(Dir::gps, 2, lat); },
         R"({"latitude":"40 deg 26 min 46.302 sec ","longitude":"","latitudeDecimal":40.446194999999996,)"
         R"("longitudeDecimal":0.0,"location":"GPS Location Found","googleMapsUrl":""})"},
        {"lower-case reference", [&](ExifWriter& w) { w.ascii(Dir::gps, 1, "s").rationals(Dir::gps, 2, lat); },
         R"({"latitude":"40 deg 26 min 46.302 sec s","longitude":"","latitudeDecimal":40.446194999999996,)"
         R"("longitudeDecimal":0.0,"location":"GPS Location Found","googleMapsUrl":""})"},
        {"padded reference", [&](ExifWriter& w) { w.ascii(Dir::gps, 1, " S ").rationals(Dir::gps, 2, lat); },
         R"({"latitude":"40 deg 26 min 46.302 sec  S ","longitude":"","latitudeDecimal":-40.446194999999996,)"
         R"("longitudeDecimal":0.0,"location":"GPS Location Found","googleMapsUrl":""})"},
        {"longitude only", [&](ExifWriter& w) { w.ascii(Dir::gps, 3, "E").rationals(Dir::gps, 4, lon); },
         R"({"latitude":"","longitude":"79 deg 56 min 55.9032 sec E","latitudeDecimal":0.0,)"
         R"("longitudeDecimal":79.948862,"location":"No GPS Location","googleMapsUrl":""})"},
        {"zero denominator",
         [&](ExifWriter& w) {
             // A zero denominator makes the degrees infinite: the text shows "inf" and the
             // decimal, not finite, becomes JSON null, while the location is still found.
             w.rationals(Dir::gps, 2, {{40, 0}, {0, 1}, {0, 1}}).rationals(Dir::gps, 4, lon);
         },
         R"({"latitude":"inf deg 0 min 0 sec ","longitude":"79 deg 56 min 55.9032 sec ","latitudeDecimal":null,)"
         R"("longitudeDecimal":79.948862,"location":"GPS Location Found","googleMapsUrl":""})"},
        {"two components",
         [&](ExifWriter& w) {
             // With only two components the value is shown as raw fractions and gets no decimal,
             // yet it still counts as a location.
             w.rationals(Dir::gps, 2, {{40, 1}, {26, 1}});
         },
         R"({"latitude":"40/1, 26/1 ","longitude":"","latitudeDecimal":0.0,)"
         R"("longitudeDecimal":0.0,"location":"GPS Location Found","googleMapsUrl":""})"},
        {"signed rationals south",
         [&](ExifWriter& w) {
             // Signed rationals are shown as raw fractions, but their decimals are still computed
             // and signed by the reference.
             w.ascii(Dir::gps, 1, "S").srationals(Dir::gps, 2, {{40, 1}, {26, 1}, {46302, 1000}});
             w.ascii(Dir::gps, 3, "E").srationals(Dir::gps, 4, {{79, 1}, {56, 1}, {559032, 10000}});
         },
         R"({"latitude":"40/1, 26/1, 46302/1000 S","longitude":"79/1, 56/1, 559032/10000 E",)"
         R"("latitudeDecimal":-40.446194999999996,"longitudeDecimal":79.948862,"location":"GPS Location Found",)"
         R"("googleMapsUrl":"https://maps.example.test/maps?q=-40.446194999999996,79.948862"})"},
        {"negative signed rationals take the reference's sign",
         [&](ExifWriter& w) {
             // Negative parts count by magnitude: -40/1, 26/-1 and -46302/1000 with N still give
             // +40.446195.
             w.ascii(Dir::gps, 1, "N").srationals(Dir::gps, 2, {{-40, 1}, {26, -1}, {-46302, 1000}});
             w.ascii(Dir::gps, 3, "W").srationals(Dir::gps, 4, {{-79, 1}, {-56, 1}, {559032, -10000}});
         },
         R"({"latitude":"-40/1, 26/-1, -46302/1000 N","longitude":"-79/1, -56/1, 559032/-10000 W",)"
         R"("latitudeDecimal":40.446194999999996,"longitudeDecimal":-79.948862,"location":"GPS Location Found",)"
         R"("googleMapsUrl":"https://maps.example.test/maps?q=40.446194999999996,-79.948862"})"},
        {"thumbnail GPS is not the photo's", [&](ExifWriter& w) { w.ascii(Dir::ifd1, 0x010F, "x"); },
         R"({"latitude":"","longitude":"","latitudeDecimal":0.0,)"
         R"("longitudeDecimal":0.0,"location":"No GPS Location","googleMapsUrl":""})"},
    };
    for (const auto& c : cases) {
        ExifWriter w(true);
        c.write(w);
        // Every case writes the same file name, overwriting the previous case's file.
        ordered_json r = report(dir.write("gps.jpg", jpeg_with_segments(make_jpeg(8, 8, 1), {exif_app1(w.build())})));
        EXPECT_EQ(r["gps"].dump(), c.gps) << c.name;
    }
}

TEST_F(Report, QuotesGoFromCameraTextsButStayInDates) {
    ExifWriter w;
    w.ascii(Dir::ifd0, 0x010F, "Foo\"Bar").ascii(Dir::ifd0, 0x0110, "Line\nTwo").ascii(Dir::exif, 0x9003, "2023:07");
    ordered_json r = report(dir.write("q.png", png_with_chunks(make_png(2, 2, 0, 8), {png_chunk("eXIf", w.build())})));
    // In camera texts the double quote is dropped, leaving a backslash in its place.
    EXPECT_EQ(r["camera"]["make"], "Foo\\Bar");
    // A newline in a camera text comes out as the escape \x0a.
    EXPECT_EQ(r["camera"]["model"], "Line\\x0aTwo");
    // The date text keeps its surrounding quotes.
    EXPECT_EQ(r["datetime"]["original"], "\"2023:07\"");
    // All three written fields count, including the date.
    EXPECT_EQ(r["exifFieldCount"], 3);
}

TEST_F(Report, SizeTexts) {
    // Sizes below 1,048,576 bytes are shown in KB (n / 1024) and larger ones in MB, with two
    // decimals; 5,248,122 / 1,048,576 = 5.004999 rounds down, while 5,248,123 gives 5.005001 and
    // rounds up, because 0.005 MB is 5242.88 bytes.
    const std::tuple<std::uint64_t, const char*, const char*> cases[] = {
        {0, "0.00 KB", "0.00 KB (0 bytes)"},
        {128, "0.12 KB", "0.12 KB (128 bytes)"},  // 0.125: the tie goes to even
        {384, "0.38 KB", "0.38 KB (384 bytes)"},  // 0.375: to even, upwards
        {1048575, "1024.00 KB", "1024.00 KB (1048575 bytes)"},
        {1048576, "1.00 MB", "1.00 MB (1048576 bytes)"},
        {5u * 1048576 + 5242, "5.00 MB", "5.00 MB (5248122 bytes)"},
        {5u * 1048576 + 5243, "5.01 MB", "5.01 MB (5248123 bytes)"},
    };
    for (const auto& [n, short_text, display] : cases) {
        auto t = ip::size_texts(n);
        EXPECT_EQ(t.short_text, short_text) << n;
        EXPECT_EQ(t.display_text, display) << n;
    }
    // And through a real file at the boundary.
    ordered_json r = report(dir.write("mib", Bytes(1048576, 0)));
    EXPECT_EQ(r["fileSize"], "1.00 MB");
    EXPECT_EQ(r["fileProperties"]["fileSizeBytes"], 1048576);
}

TEST(ReportPaths, LastComponentAndExtension) {
    // A trailing slash or "." is skipped for the name, ".." and "/" give an empty name, the
    // extension is taken only from the last component after its last dot, a leading dot gives
    // none, and a trailing dot gives an empty one.
    const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
        {"/tmp/a/photo.jpg", "photo.jpg", "jpg"},
        {"photo", "photo", std::nullopt},
        {".png", ".png", std::nullopt},
        {"archive.tar.gz", "archive.tar.gz", "gz"},
        {"dir.d/file", "file", std::nullopt},
        {"photo.", "photo.", ""},
        {"a/b/", "b", std::nullopt},
        {"a/b/.", "b", std::nullopt},
        {"a/..", "", std::nullopt},
        {"/", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& [path, name, ext] : cases) {
        EXPECT_EQ(ip::last_component(path), name) << path;
        EXPECT_EQ(ip::path_extension(path), ext) << path;
    }
}

TEST_F(Report, DecodedPictureLayouts) {
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> make;
        const char* color;
        const char* depth;
        const char* size;
    };
    // PNG colour types follow the PNG standard (0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGBA);
    // 1-bit gray reports depth 8, 16-bit depth is kept, a palette reports as RGB, and tRNS adds
    // alpha.
    const Case cases[] = {
        {"png gray", [](const TempDir& d) { return d.write("a.png", make_png(5, 3, 0, 8)); }, "Grayscale", "8", "5x3"},
        {"png gray 1-bit", [](const TempDir& d) { return d.write("a.png", make_png(5, 3, 0, 1)); }, "Grayscale", "8",
         "5x3"},
        {"png gray 16", [](const TempDir& d) { return d.write("a.png", make_png(5, 3, 0, 16)); }, "Grayscale", "16",
         "5x3"},
        {"png gray+tRNS", [](const TempDir& d) { return d.write("a.png", make_png(5, 3, 0, 8, true)); },
         "Grayscale+Alpha", "8", "5x3"},
        {"png gray alpha", [](const TempDir& d) { return d.write("a.png", make_png(5, 3, 4, 8)); }, "Grayscale+Alpha",
         "8", "5x3"},
        {"png rgb", [](const TempDir& d) { return d.write("a.png", make_png(5, 3, 2, 8)); }, "RGB", "8", "5x3"},
        {"png rgb 16", [](const TempDir& d) { return d.write("a.png", make_png(5, 3, 2, 16)); }, "RGB", "16", "5x3"},
        {"png rgba 16", [](const TempDir& d) { return d.write("a.png", make_png(5, 3, 6, 16)); }, "RGBA", "16", "5x3"},
        {"png palette", [](const TempDir& d) { return d.write("a.png", make_png(5, 3, 3, 8)); }, "RGB", "8", "5x3"},
        {"png palette+tRNS", [](const TempDir& d) { return d.write("a.png", make_png(5, 3, 3, 8, true)); }, "RGBA", "8",
         "5x3"},
        {"jpeg gray", [](const TempDir& d) { return d.write("a.jpg", make_jpeg(9, 7, 1)); }, "Grayscale", "8", "9x7"},
        {"jpeg rgb", [](const TempDir& d) { return d.write("a.jpeg", make_jpeg(9, 7, 3)); }, "RGB", "8", "9x7"},
        {"webp", [](const TempDir& d) { return d.write("a.webp", make_webp(6, 4)); }, "RGB", "8", "6x4"},
        {"gif", [](const TempDir& d) { return d.write("a.gif", make_gif_1x1()); }, "RGBA", "8", "1x1"},
        {"bmp 24", [](const TempDir& d) { return d.write("a.bmp", make_bmp(3, 2, 24)); }, "RGB", "8", "3x2"},
        {"bmp 8", [](const TempDir& d) { return d.write("a.bmp", make_bmp(3, 2, 8)); }, "RGB", "8", "3x2"},
        {"tiff rgb",
         [](const TempDir& d) {
             auto p = d.file("a.tif");
             // The fourth argument gives the samples per pixel (1 gray, 3 RGB, 4 RGBA), and the
             // sixth chooses float samples, which report as "(Float)" at depth 32.
             write_tiff(p, 4, 2, 3, 8, false, "");
             return p;
         },
         "RGB", "8", "4x2"},
        {"tiff gray 16",
         [](const TempDir& d) {
             auto p = d.file("a.tiff");
             write_tiff(p, 4, 2, 1, 16, false, "");
             return p;
         },
         "Grayscale", "16", "4x2"},
        {"tiff rgba 16",
         [](const TempDir& d) {
             auto p = d.file("a.tif");
             write_tiff(p, 4, 2, 4, 16, false, "");
             return p;
         },
         "RGBA", "16", "4x2"},
        {"tiff float",
         [](const TempDir& d) {
             auto p = d.file("a.tif");
             write_tiff(p, 4, 2, 3, 32, true, "");
             return p;
         },
         "RGB (Float)", "32", "4x2"},
        {"tiff float alpha",
         [](const TempDir& d) {
             auto p = d.file("a.tif");
             write_tiff(p, 4, 2, 4, 32, true, "");
             return p;
         },
         "RGBA (Float)", "32", "4x2"},
    };
    for (const auto& c : cases) {
        // A fresh directory per case, because several cases write the same file name.
        TempDir d;
        ordered_json p = report(c.make(d))["fileProperties"];
        EXPECT_EQ(p["colorType"], c.color) << c.name;
        EXPECT_EQ(p["bitDepth"], c.depth) << c.name;
        EXPECT_EQ(p["imageSize"], c.size) << c.name;
    }
}

TEST_F(Report, PicturesThatDoNotDecodeKeepTheDefaults) {
    Bytes png = make_png(4, 4, 2, 8);
    // IHDR claims 20000 x 10000 RGB (600 MB decoded) over a 4 x 4 picture.
    auto with_size = [&](std::uint32_t w, std::uint32_t h) {
        // The IHDR data is bytes 16 to 28: after the 8-byte signature and the chunk's 4-byte
        // length and 4-byte type come 13 data bytes.
        Bytes ihdr(png.begin() + 16, png.begin() + 29);
        // Width and height are written big-endian over the first 8 data bytes.
        for (int i = 0; i < 4; ++i) ihdr[i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
        for (int i = 0; i < 4; ++i) ihdr[4 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
        // png_chunk builds a new IHDR with its own CRC, and offset 33 skips the old chunk with its
        // CRC, so only the size claim can make the decode fail.
        return concat(
            {Bytes(png.begin(), png.begin() + 8), png_chunk("IHDR", ihdr), Bytes(png.begin() + 33, png.end())});
    };
    // 20000 x 10000 pixels at three bytes each is 600,000,000 bytes, above the decode limit.
    Bytes huge = with_size(20000, 10000);
    Bytes cut_jpeg = make_jpeg(64, 64, 3);
    // Cut to its first 200 bytes, the JPEG keeps its header but loses its image data.
    cut_jpeg.resize(200);
    Bytes bmp = make_bmp(3, 2, 24);
    bmp.resize(bmp.size() - 1);
    const std::pair<const char*, Bytes> cases[] = {
        {"huge.png", huge},
        {"broken.png", Bytes(png.begin(), png.begin() + 40)},
        {"header-only.jpg", cut_jpeg},
        {"short.bmp", bmp},
        {"empty.gif", {}},
        {"text.webp", text_bytes("RIFF0000WEBPVP8 ")},
        {"fake.tif", text_bytes("II*\0garbage")},
    };
    for (const auto& [name, content] : cases) {
        ordered_json r = report(dir.write(name, content));
        EXPECT_EQ(r["dimensions"], "Unknown") << name;
        // Each case still produces a report; only the picture fields stay at their defaults.
        EXPECT_EQ(r["fileProperties"]["imageWidth"], 0) << name;
    }
}

TEST_F(Report, DecodeLimitIs512MiBOfDecodedPicture) {
    // 1-bit gray decodes to one byte per pixel: 23170^2 = 536,848,900 bytes
    // fits under 536,870,912, 23171^2 = 536,895,241 does not.
    EXPECT_EQ(report(dir.write("under.png", make_png(23170, 23170, 0, 1)))["dimensions"], "23170 x 23170");
    // One more row and column puts the decoded size over the limit, and the picture is reported as
    // "Unknown".
    EXPECT_EQ(report(dir.write("over.png", make_png(23171, 23171, 0, 1)))["dimensions"], "Unknown");
}

TEST_F(Report, MegapixelsRoundToOneDecimalTiesToEven) {
    // 1000 x 250 is exactly 0.25 MP.
    EXPECT_EQ(report(dir.write("a.png", make_png(1000, 250, 0, 1)))["fileProperties"]["megapixels"], "0.2");
    // 0.35 MP has no exact binary value; the nearest double lies just below it, so it rounds down
    // to 0.3.
    EXPECT_EQ(report(dir.write("b.png", make_png(1000, 350, 0, 1)))["fileProperties"]["megapixels"], "0.3");
}

TEST_F(Report, ExifFromEveryContainer) {
    Bytes block = camera_exif(true).build();
    std::string tif = dir.file("cam.tif");
    write_tiff(tif, 4, 2, 3, 8, false, "TiffCam");
    // A bare EXIF block with an unknown extension, WebP, HEIF, and a real TIFF whose own first
    // directory holds the make written by write_tiff.
    const std::pair<std::string, std::string> cases[] = {
        {dir.write("a.tiff-block", block), "Canon"},
        {dir.write("a.webp", webp_with_exif(make_webp(8, 8), block)), "Canon"},
        {dir.write("a.heic", heif_with_exif(block)), "Canon"},
        {tif, "TiffCam"},
    };
    for (const auto& [path, make] : cases) {
        ordered_json r = report(path);
        EXPECT_EQ(r["hasExif"], true) << path;
        EXPECT_EQ(r["camera"]["make"], make) << path;
    }
    // EXIF in the WebP does not stop the picture itself from decoding.
    EXPECT_EQ(report(dir.write("b.webp", webp_with_exif(make_webp(8, 8), block)))["dimensions"], "8 x 8");
}

TEST_F(Report, DamagedExifIsNoExif) {
    Bytes block = camera_exif().build();
    block[9] = 0xFF;  // IFD0 claims far more entries than the block holds
    ordered_json r = report(dir.write("d.jpg", jpeg_with_segments(make_jpeg(8, 8, 1), {exif_app1(block)})));
    // A damaged block counts as no EXIF at all, with no fields kept from it, yet the picture still
    // decodes.
    EXPECT_EQ(r["hasExif"], false);
    EXPECT_EQ(r["gps"]["location"], "No GPS Location");
    EXPECT_EQ(r["dimensions"], "8 x 8");
}

// A camera file whose Exif pointer has the wrong type still shows its camera.
TEST_F(Report, AWrongTypedExifPointerLosesOnlyTheExifDirectory) {
    ExifWriter w;
    // The make is written as 8 bytes padded with NULs and the pointer tag 0x8769 as an ASCII entry
    // (type 2, count 4).
    w.ascii(Dir::ifd0, 0x010F, std::string("Canon\0\0\0", 8), true)
        .raw_entry(Dir::ifd0, 0x8769, 2, 4, 0)
        .ascii(Dir::ifd0, 0x0110, "Canon DIGITAL IXUS");
    ordered_json r = report(dir.write("ixus.jpg", jpeg_with_segments(make_jpeg(8, 8, 1), {exif_app1(w.build())})));
    EXPECT_EQ(r["hasExif"], true);
    // Make and model are counted but the wrongly typed pointer is not, and the make is shown
    // without its NUL padding.
    EXPECT_EQ(r["exifFieldCount"], 2);
    EXPECT_EQ(r["camera"]["make"], "Canon");
    EXPECT_EQ(r["camera"]["model"], "Canon DIGITAL IXUS");
}

TEST_F(Report, FailuresNameTheCause) {
    auto r = ip::scan_image_metadata(dir.file("missing.jpg"), k_host);
    ASSERT_FALSE(r);
    // The system's error text for a missing file follows the fixed prefix.
    EXPECT_EQ(r.error(), "Failed to open file: No such file or directory");
    auto folder = ip::scan_image_metadata(dir.path().string(), k_host);
    ASSERT_FALSE(folder);
    // A directory is refused at open with the system's "Is a directory" text.
    EXPECT_EQ(folder.error(), "Failed to open file: Is a directory");
}

}  // namespace

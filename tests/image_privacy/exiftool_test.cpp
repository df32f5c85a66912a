// Cross-checks our fixtures and reader against exiftool, an independent reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "image_privacy/report/metadata_report.hpp"
#include "image_privacy/strip/metadata_strip.hpp"

namespace ip = zelt::image_privacy;
using namespace zelt::image_privacy::fixtures;

namespace {

struct PipeCloser {
    // A popen stream must be closed with pclose, which also waits for the child.
    void operator()(std::FILE* f) const { pclose(f); }
};

// -j gives a JSON array with one object per file, and -n gives raw numbers: signed decimal degrees
// and exposure 0.008, not formatted text. stderr is dropped, and a failed start or empty output
// gives nullopt.
std::optional<nlohmann::json> exiftool(const std::string& path) {
    std::string cmd =
        "exiftool -j -n -Make -Model -GPSLatitude -GPSLongitude -FNumber -ExposureTime -ISO "
        "-DateTimeOriginal '" +
        path + "' 2>/dev/null";
    std::unique_ptr<std::FILE, PipeCloser> pipe(popen(cmd.c_str(), "r"));
    if (!pipe) return std::nullopt;
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
    // Parsing without exceptions yields a discarded value on bad output, which the is_array check
    // rejects.
    auto parsed = nlohmann::json::parse(out, nullptr, false);
    if (!parsed.is_array() || parsed.empty()) return std::nullopt;
    return parsed[0];
}

TEST(Exiftool, AgreesOnCameraFieldsInEveryContainer) {
    // Skips unless exiftool can be run.
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool is not installed";
    TempDir dir;
    // Each container is tried in one byte order or the other, so both orders are cross-checked.
    Bytes be = camera_exif(false).build(), le = camera_exif(true).build();
    const std::pair<std::string, Bytes> files[] = {
        {"be.jpg", jpeg_with_segments(make_jpeg(16, 16, 3), {exif_app1(be)})},
        {"le.jpg", jpeg_with_segments(make_jpeg(16, 16, 3), {exif_app1(le)})},
        {"le.png", png_with_chunks(make_png(4, 4, 2, 8), {png_chunk("eXIf", le)})},
        {"be.webp", webp_with_exif(make_webp(8, 8), be)},
        {"le.tif", le},
        {"be.heic", heif_with_exif(be)},
    };
    for (const auto& [name, content] : files) {
        std::string path = dir.write(name, content);
        auto theirs = exiftool(path);
        ASSERT_TRUE(theirs) << name;
        auto ours = ip::scan_image_metadata(path, "maps.example.test");
        ASSERT_TRUE(ours) << name;
        EXPECT_EQ((*theirs)["Make"], ours->camera.make) << name;
        EXPECT_EQ((*theirs)["Model"], ours->camera.model) << name;
        EXPECT_NEAR((*theirs)["GPSLatitude"].get<double>(), ours->gps.latitude_decimal, 1e-6) << name;
        EXPECT_NEAR((*theirs)["GPSLongitude"].get<double>(), ours->gps.longitude_decimal, 1e-6) << name;
        // These compare exiftool with the fixture's own values, so they check that the fixture
        // wrote 28/10 and 1/125 as intended.
        EXPECT_EQ((*theirs)["FNumber"].get<double>(), 2.8) << name;
        EXPECT_EQ((*theirs)["ExposureTime"].get<double>(), 0.008) << name;
        // Our report gives ISO as text, "ISO " followed by the number.
        EXPECT_EQ("ISO " + std::to_string((*theirs)["ISO"].get<int>()), ours->settings.iso) << name;
        EXPECT_EQ((*theirs)["DateTimeOriginal"], "2023:07:14 09:05:00") << name;
    }
}

TEST(Exiftool, SeesNoExifInTheCleanedCopy) {
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool is not installed";
    TempDir dir;
    Bytes jpeg = jpeg_with_segments(make_jpeg(16, 16, 3), {exif_app1(camera_exif().build())});
    std::string in = dir.write("in.jpg", jpeg), out = dir.file("out.jpg");
    // Showing the input has Exif and that exiftool reads its Make means a missing Make afterwards
    // comes from stripping, not from exiftool failing to read.
    ASSERT_TRUE(ip::scan_image_metadata(in, "h")->has_exif);
    auto theirs_before = exiftool(in);
    ASSERT_TRUE(theirs_before && theirs_before->contains("Make"));
    // strip_image_metadata writes the cleaned copy to out, leaving the input unchanged for the
    // checks above.
    ASSERT_TRUE(ip::strip_image_metadata(in, out));
    auto theirs = exiftool(out);
    ASSERT_TRUE(theirs);
    EXPECT_FALSE(theirs->contains("Make"));
    EXPECT_FALSE(theirs->contains("GPSLatitude"));
}

}  // namespace

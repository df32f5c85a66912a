// Crafted pictures: work bounded by what a legitimate picture of the same
// size costs, only regular files read, and only the bytes a container needs.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "fixtures.hpp"
#include "image_privacy/bytes/byte_source.hpp"
#include "image_privacy/decoding/picture_decoder.hpp"
#include "image_privacy/exif/exif_container.hpp"
#include "image_privacy/report/metadata_report.hpp"
#include "image_privacy/strip/metadata_strip.hpp"

namespace ip = zelt::image_privacy;
using namespace zelt::image_privacy::fixtures;

namespace {

constexpr const char* k_host = "maps.example.test";

// Returns the report's dimensions text, or "error: " plus the failure message, so one string
// comparison tells a failed scan apart from a picture that only failed to decode.
std::string dimensions(const std::string& path) {
    auto r = ip::scan_image_metadata(path, k_host);
    if (!r) return "error: " + r.error();
    return r->dimensions;
}

// Counts every adjacent 0xFF 0xDA byte pair wherever it sits; stopping at size - 1 keeps jpeg[i +
// 1] in range, and an input shorter than two bytes gives 0.
int scans_in(const Bytes& jpeg) {
    int n = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) n += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA;
    return n;
}

TEST(HostilePictures, AProgressiveJpegDecodesUpToTheScanLimitAndNoFurther) {
    TempDir dir;
    Bytes at_limit = make_jpeg_of_scans(64, 48, ip::k_max_jpeg_scans);
    // The fixture's scan count is checked first, so the two files below differ by exactly one scan
    // across k_max_jpeg_scans.
    ASSERT_EQ(scans_in(at_limit), ip::k_max_jpeg_scans);
    EXPECT_EQ(dimensions(dir.write("at-limit.jpg", at_limit)), "64 x 48");
    // One scan past the limit makes the whole picture undecodable, which the report shows as
    // "Unknown" rather than as a failed scan.
    EXPECT_EQ(dimensions(dir.write("over.jpg", make_jpeg_of_scans(64, 48, ip::k_max_jpeg_scans + 1))), "Unknown");
}

TEST(HostilePictures, AScanThatRefinesNothingStopsTheDecode) {
    TempDir dir;
    Bytes legit = make_jpeg(64, 48, 3, 90, true);
    EXPECT_EQ(dimensions(dir.write("legit.jpg", legit)), "64 x 48");
    // A single repeat of the last scan is already enough for the decode to give up.
    EXPECT_EQ(dimensions(dir.write("once.jpg", with_repeated_last_scan(legit, 1))), "Unknown");
    // The rest of the report stands.
    auto r = ip::scan_image_metadata(dir.write("many.jpg", jpeg_with_segments(with_repeated_last_scan(legit, 3000),
                                                                              {exif_app1(camera_exif().build())})),
                                     k_host);
    // The scan as a whole still succeeds: only the decoded picture is lost, while EXIF from the
    // APP1 segment still fills the camera record.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dimensions, "Unknown");
    EXPECT_EQ(r->camera.make, "Canon");
}

TEST(HostilePictures, ZeroWidthItemExtentsAreSkippedNotWalked) {
    Bytes block = camera_exif().build();
    // 40,000 decoys of 65,535 extents: 2.6 billion steps if walked one by one.
    for (bool zero_width : {true, false}) {
        // The block must be found behind 40,000 decoy items both when their extents have zero
        // width and when they do not.
        auto found = ip::locate_exif(heif_with_items(block, 40000, zero_width));
        ASSERT_TRUE(found) << zero_width;
        // The located bytes must equal the built block exactly, not just parse.
        EXPECT_EQ(found->block, block) << zero_width;
    }
}

TEST(HostilePictures, AWebpClaimingAHugePictureIsNotAllocatedBeforeItsDataIsChecked) {
    TempDir dir;
    // 13000 x 13000 pixels at three bytes each is 507,000,000 bytes, the 483 MiB named below.
    const std::string small = dir.write("claims.webp", webp_claiming(13000, 13000));
    const std::string cut = [&] {
        Bytes b = make_webp(64, 64);
        b.resize(b.size() - 8);  // the image chunk runs past the end of the file
        return dir.write("cut.webp", b);
    }();
    // A small claim still decodes, so the "Unknown" results in the child come from the claimed
    // size and the cut data, not from the fixture.
    EXPECT_EQ(dimensions(dir.write("fine.webp", webp_claiming(16, 16))), "16 x 16");
    // With room for little more than the process itself, a 483 MiB picture
    // buffer cannot be had: the report must not ask for one.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // The first field of /proc/self/statm is the process's total size in pages, counted here
        // as 4096 bytes each.
        std::uint64_t mapped = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            unsigned long pages = 0;
            if (std::fscanf(f, "%lu", &pages) == 1) mapped = std::uint64_t(pages) * 4096;
            std::fclose(f);
        }
        // The limit is the current size plus 256 MiB; a 100 MiB process gets 356 MiB, too little
        // for a 507,000,000-byte buffer on top.
        limit.rlim_cur = mapped + 256ull * 1024 * 1024;
        setrlimit(RLIMIT_AS, &limit);
        // Both files must give "Unknown"; an allocation that fails under the limit shows up as
        // exit 1 or as an abnormal end.
        const bool ok = dimensions(small) == "Unknown" && dimensions(cut) == "Unknown";
        // _exit ends the child without running exit handlers or gtest teardown in the copied
        // process.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Passes only on a normal exit with code 0; a signal or exit 1 fails the test and prints the
    // raw status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(PictureFiles, OnlyARegularFileIsRead) {
    TempDir dir;
    const std::string fifo = dir.file("pipe.jpg");
    // The FIFO has no writer, so opening it for reading would block; the check must happen before
    // any read.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {fifo, "Not a regular file"},         // would block until a writer came
        {"/dev/zero", "Not a regular file"},  // would feed zeros without end
        {dir.path().string(), "Is a directory"},
    };
    // Each path is refused by both entry points: the scan fails at "open" and the strip at "read",
    // each followed by the system's reason text.
    for (const auto& [path, reason] : cases) {
        auto report = ip::scan_image_metadata(path, k_host);
        ASSERT_FALSE(report) << path;
        EXPECT_EQ(report.error(), "Failed to open file: " + reason);
        auto strip = ip::strip_image_metadata(path, dir.file("out.jpg"));
        ASSERT_FALSE(strip) << path;
        EXPECT_EQ(strip.error(), "Failed to read file: " + reason);
    }
    // No rejected input may leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.jpg")));
}

TEST(PictureFiles, AnExistingTargetMustBeARegularFile) {
    TempDir dir;
    const std::string in =
        dir.write("in.jpg", jpeg_with_segments(make_jpeg(8, 8, 1), {exif_app1(camera_exif().build())}));
    // The symlink points at the FIFO, so a target that only reaches a non-regular file through a
    // link is refused too.
    const std::string fifo = dir.file("pipe.jpg"), link = dir.file("link.jpg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    for (const auto& target : {fifo, link}) {
        auto r = ip::strip_image_metadata(in, target);
        ASSERT_FALSE(r) << target;
        EXPECT_EQ(r.error(), "Failed to create output file: Not a regular file");
    }
    // After both refusals the FIFO is still a FIFO, so the target was not removed or replaced by a
    // regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "the FIFO was replaced";
    // A target that does not exist yet is accepted and created.
    EXPECT_TRUE(ip::strip_image_metadata(in, dir.file("new.jpg")));
    // Using the input itself as the target succeeds as well.
    EXPECT_TRUE(ip::strip_image_metadata(in, in));
}

// Counts what a reader takes from the content.
class CountingSource final : public ip::ByteSource {
public:
    explicit CountingSource(const Bytes& b) : m_inner(b) {}
    // Deleting the rvalue overload rejects temporaries, so the Bytes given must be a named object
    // that outlives the source.
    explicit CountingSource(Bytes&&) = delete;
    std::uint64_t size() const override { return m_inner.size(); }
    bool read(std::uint64_t pos, std::span<std::uint8_t> out) override {
        // Every requested byte is counted before the read, including reads that then fail.
        taken += out.size();
        return m_inner.read(pos, out);
    }
    std::uint64_t taken = 0;

private:
    ip::SpanSource m_inner;
};

// Builds a "free" box: a 4-byte big-endian size that includes the 8-byte header, then a zeroed
// body; for an 8 MiB body the size is 8,388,616, bytes 00 80 00 08.
Bytes filler_box(std::size_t body) {
    Bytes b = {static_cast<std::uint8_t>((body + 8) >> 24),
               static_cast<std::uint8_t>((body + 8) >> 16),
               static_cast<std::uint8_t>((body + 8) >> 8),
               static_cast<std::uint8_t>(body + 8),
               'f',
               'r',
               'e',
               'e'};
    b.resize(b.size() + body, 0);
    return b;
}

TEST(BoundedReads, ReadersTakeTheStructureAndTheBlockNotTheFile) {
    const Bytes block = camera_exif().build();
    const std::size_t big = 8u << 20;
    const Bytes filler(big, 0x5A);
    // A RIFF JUNK chunk with a little-endian size of 0x00800000 (8 MiB) followed by 8 MiB of
    // zeros.
    Bytes riff_filler = concat({text_bytes("JUNK"), {0, 0, 0x80, 0}, Bytes(8u << 20, 0)});
    Bytes webp = webp_with_exif(make_webp(8, 8), block);
    // Offset 12 is just past "RIFF", the size field and "WEBP", so the filler comes before every
    // other chunk.
    webp.insert(webp.begin() + 12, riff_filler.begin(), riff_filler.end());
    // The RIFF size field at bytes 4 to 7 is little-endian and counts everything after the first 8
    // bytes, so it is rewritten after the insertion.
    const std::uint32_t riff = static_cast<std::uint32_t>(webp.size() - 8);
    for (int i = 0; i < 4; ++i) webp[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    Bytes heif = heif_with_exif(block);
    Bytes tiff = concat({block, filler});
    const std::pair<const char*, Bytes> cases[] = {
        {"jpeg, data after its scan", concat({jpeg_with_segments(make_jpeg(8, 8, 1), {exif_app1(block)}), filler})},
        {"png, a large chunk",
         png_with_chunks(make_png(4, 4, 2, 8), {png_chunk("zzZz", filler), png_chunk("eXIf", block)})},
        {"webp, a large chunk first", webp},
        {"heif, a large box last", concat({heif, filler_box(big)})},
        {"tiff, bytes no directory names", tiff},
    };
    for (const auto& [name, content] : cases) {
        CountingSource source(content);
        auto parsed = ip::read_exif(source);
        ASSERT_TRUE(parsed) << name;
        ASSERT_NE(parsed->primary(ip::Directory::tiff, 0x010F), nullptr) << name;
        // The bound allows the block a few times over plus 16 KiB of structure, far below the 8
        // MiB of filler each case carries.
        EXPECT_LT(source.taken, 4 * block.size() + 16384)
            << name << " took " << source.taken << " of " << content.size();
    }
}

TEST(BoundedReads, ABlockOverTheCapCountsAsDamaged) {
    Bytes block = camera_exif().build();
    // One byte over k_max_exif_bytes; the zero padding keeps the block's own structure intact.
    block.resize(ip::k_max_exif_bytes + 1, 0);
    const Bytes png = png_with_chunks(make_png(4, 4, 2, 8), {png_chunk("eXIf", block)});
    CountingSource source(png);
    EXPECT_FALSE(ip::read_exif(source));
    // The oversized block must be rejected from the chunk's declared length, without reading the
    // block itself.
    EXPECT_LT(source.taken, 4096u);
}

}  // namespace

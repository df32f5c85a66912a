// The photo report and the cleaned copy on camera-sized JPEGs of our own
// making: 12 MP of sensor-like noise at quality 92 (about the bytes of a
// phone photo), with an EXIF block of camera fields and GPS, XMP, an ICC
// profile and IPTC, and the small fixture pictures as a second size.
//  - report against a bare libjpeg-turbo decode of the same file (the report
//    decodes fully, so that is its floor), warm and with the file evicted from
//    the page cache before each round (cold);
//  - strip against the least a safe copy does: read the file, write it to a new
//    file and sync it; and against exiftool -EXIF:All= (the same work: XMP, ICC
//    and IPTC stay), run without a shell in between.
// Rounds alternate which side goes first; each row is ZELT/yardstick time.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "common/spawn.hpp"
#include "common/table.hpp"
#include "fixtures.hpp"
#include "image_privacy/metadata_report.hpp"
#include "image_privacy/metadata_strip.hpp"

namespace ip = zelt::image_privacy;
namespace zb = zelt::bench;
using namespace zelt::image_privacy::fixtures;

namespace {

constexpr int k_rounds = 9;

Bytes noisy_jpeg(int width, int height, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::mt19937 rng(5);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[static_cast<std::size_t>(x * 3 + c)] =
                    static_cast<JSAMPLE>((x * (c + 1) / 16 + y / 12 + static_cast<int>(rng() % 48)) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

Bytes app_segment(std::uint8_t marker, const std::string& signature, std::size_t body_bytes) {
    Bytes payload = text_bytes(signature);
    payload.resize(payload.size() + body_bytes, 'x');
    return jpeg_segment(marker, payload);
}

struct Photo {
    std::string label;
    std::vector<std::string> paths;  // a few copies, so rounds do not reuse one file's output
};

Photo make_photo(const TempDir& dir, const std::string& label, const Bytes& picture) {
    const std::vector<Bytes> metadata = {
        exif_app1(camera_exif(true).build()),
        app_segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/") + '\0', 4000),  // XMP
        app_segment(0xE2, std::string("ICC_PROFILE") + '\0' + '\1' + '\1', 3000),
        app_segment(0xED, std::string("Photoshop 3.0") + '\0', 500),  // IPTC
    };
    const Bytes file = jpeg_with_segments(picture, metadata);
    Photo p{label, {}};
    for (int i = 0; i < 3; ++i) p.paths.push_back(dir.write(label + "_" + std::to_string(i) + ".jpg", file));
    std::printf("%s: %zu bytes\n", label.c_str(), file.size());
    return p;
}

void evict(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void bare_decode(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    std::vector<JSAMPLE> row(std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components));
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
}

// The yardstick of a safe copy: the whole file read, written anew and synced.
void synced_copy(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> data(static_cast<std::size_t>(::lseek(in, 0, SEEK_END)));
    ::pread(in, data.data(), data.size(), 0);
    ::close(in);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(out, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::fsync(out);
    ::close(out);
}

}  // namespace

int main() {
    TempDir dir;
    const std::vector<Photo> photos = {make_photo(dir, "12 MP photo", noisy_jpeg(4000, 3000, 92)),
                                       make_photo(dir, "1 MP photo", noisy_jpeg(1200, 900, 92))};
    const bool have_exiftool = zb::have_program("exiftool");
    for (const auto& photo : photos) {
        const auto& paths = photo.paths;
        int i = 0;
        const auto next = [&] { return static_cast<std::size_t>(i++ % 3); };
        const auto report = [&](std::size_t k) {
            auto r = ip::scan_image_metadata(paths[k], "maps.example.test");
            if (!r || !r->has_exif) std::fprintf(stderr, "report failed\n");
        };
        // Warm: the same file for both sides of a round.
        std::size_t k = 0;
        auto t = zb::paired_times(
            k_rounds, [&] { report(k); }, [&] { bare_decode(paths[k]); });
        zb::report({"report, " + photo.label + ", warm", zb::ms(t.a_median), "bare libjpeg-turbo decode " + zb::ms(t.b_median),
                    t.ratio, zb::Better::lower, 1.1});

        // Cold: the file leaves the page cache before each side's run.
        t = zb::paired_times(
            k_rounds, [&] { evict(paths[k]); report(k); }, [&] { evict(paths[k]); bare_decode(paths[k]); });
        zb::report({"report, " + photo.label + ", cold", zb::ms(t.a_median), "bare libjpeg-turbo decode " + zb::ms(t.b_median),
                    t.ratio, zb::Better::lower, 1.1});

        const std::string out_zelt = dir.file("clean-zelt.jpg"), out_copy = dir.file("clean-copy.jpg");
        t = zb::paired_times(
            k_rounds,
            [&] {
                k = next();
                if (!ip::strip_image_metadata(paths[k], out_zelt)) std::fprintf(stderr, "strip failed\n");
            },
            [&] { synced_copy(paths[k], out_copy); });
        zb::report({"strip, " + photo.label, zb::ms(t.a_median), "read, write and sync a copy " + zb::ms(t.b_median),
                    t.ratio, zb::Better::lower, 2.0});

        if (have_exiftool) {
            const std::string out_tool = dir.file("clean-exiftool.jpg");
            t = zb::paired_times(
                5,
                [&] {
                    k = next();
                    if (!ip::strip_image_metadata(paths[k], out_zelt)) std::fprintf(stderr, "strip failed\n");
                },
                [&] {
                    std::remove(out_tool.c_str());
                    if (!zb::run_program({"exiftool", "-q", "-EXIF:All=", "-o", out_tool, paths[k]}))
                        std::fprintf(stderr, "exiftool failed\n");
                });
            zb::report({"strip, " + photo.label + ", against a peer", zb::ms(t.a_median),
                        "exiftool -EXIF:All= " + zb::ms(t.b_median), t.ratio, zb::Better::lower, 1.0});
        }
    }
    return 0;
}

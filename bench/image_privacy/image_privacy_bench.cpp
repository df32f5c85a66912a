// The photo report and the cleaned copy on camera-sized JPEGs of our own
// making: 12 MP of sensor-like noise at quality 92 (about the bytes of a
// phone photo), with an EXIF block of camera fields and GPS, XMP, an ICC
// profile and IPTC, and the small fixture pictures as a second size.
//  - report against a bare libjpeg-turbo decode of the same file (the report
//    decodes fully, so that is its floor), warm and with the file evicted from
//    the page cache before each round (cold), in time and in memory (the peak
//    resident growth of each side, the high-water mark reset between them),
//    and on a photo followed by 64 MB of other bytes, which a bare decode
//    never reads and the report must not either;
//  - strip against the least a safe copy does in this same process: read the
//    file, write the same bytes to a new file and sync it (exiftool -EXIF:All=
//    is shown as context: its own process start outweighs the work);
//  - the report on crafted pictures beside a legitimate picture of the same
//    pixel count (or the same structure): a progressive JPEG of 3,000 empty
//    scans, a HEIF whose item extents are zero bytes wide, a tiny WebP that
//    claims 12 MP, whose heap must stay within what its claimed pixels need.
// Rounds alternate which side goes first; each row is ZELT/yardstick.
#include <fcntl.h>
#include <unistd.h>

#include <malloc.h>

#include <atomic>
#include <cerrno>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <webp/encode.h>

#include "common/spawn.hpp"
#include "common/table.hpp"
#include "fixtures.hpp"
#include "image_privacy/report/metadata_report.hpp"
#include "image_privacy/strip/metadata_strip.hpp"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
void heap_moved(long long delta);
long long usable(void* p) { return p ? static_cast<long long>(malloc_usable_size(p)) : 0; }
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
    void* p = __libc_malloc(n);
    heap_moved(usable(p));
    return p;
}
void* calloc(std::size_t n, std::size_t size) {
    void* p = __libc_calloc(n, size);
    heap_moved(usable(p));
    return p;
}
void* realloc(void* old, std::size_t n) {
    const long long before = usable(old);
    void* p = __libc_realloc(old, n);
    if (p || n == 0) heap_moved(usable(p) - before);
    return p;
}
void free(void* p) {
    heap_moved(-usable(p));
    __libc_free(p);
}
void* memalign(std::size_t align, std::size_t n) {
    void* p = __libc_memalign(align, n);
    heap_moved(usable(p));
    return p;
}
void* aligned_alloc(std::size_t align, std::size_t n) { return memalign(align, n); }
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    void* p = memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace ip = zelt::image_privacy;
namespace zb = zelt::bench;
using namespace zelt::image_privacy::fixtures;

namespace {

constexpr int k_rounds = 9;

Bytes noisy_jpeg(int width, int height, int quality, int noise = 48, bool progressive = false) {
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
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::mt19937 rng(5);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[static_cast<std::size_t>(x * 3 + c)] =
                    noise == 0 ? JSAMPLE(128)
                               : static_cast<JSAMPLE>(
                                     (x * (c + 1) / 16 + y / 12 + static_cast<int>(rng() % unsigned(noise))) & 0xFF);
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

// ---- memory: the peak of heap bytes in use while one side runs ----
// Every allocation of the process (libjpeg's pools, stdio buffers, our
// vectors) passes through these, so both sides are counted alike.

std::atomic<long long> g_heap_live{0};
std::atomic<long long> g_heap_peak{0};

void heap_moved(long long delta) {
    const long long now = g_heap_live.fetch_add(delta) + delta;
    long long peak = g_heap_peak.load();
    while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
    }
}

// Peak heap in use above what was in use when the body started.
template <class F>
double peak_growth_kib(F&& body) {
    const long long before = g_heap_live.load();
    g_heap_peak.store(before);
    body();
    return static_cast<double>(g_heap_peak.load() - before) / 1024.0;
}

template <class A, class B>
zb::PairedTimes paired_memory(int rounds, A&& a, B&& b) {
    std::vector<double> ma, mb, ratios;
    for (int i = 0; i < rounds; ++i) {
        double x = 0, y = 0;
        if (i % 2 == 0) {
            x = peak_growth_kib(a);
            y = peak_growth_kib(b);
        } else {
            y = peak_growth_kib(b);
            x = peak_growth_kib(a);
        }
        ma.push_back(x);
        mb.push_back(y);
        ratios.push_back(x / std::max(y, 1.0));
    }
    return {zb::spread_of(ratios), zb::spread_of(ma).median, zb::spread_of(mb).median};
}

std::string kib(double v) { return v < 1024 ? zb::fixed(v, 0) + " KiB" : zb::fixed(v / 1024.0, 1) + " MiB"; }

void report_or_complain(const std::string& path) {
    auto r = ip::scan_image_metadata(path, "maps.example.test");
    if (!r) std::fprintf(stderr, "report failed: %s\n", r.error().c_str());
}

void time_row(const std::string& figure, const std::string& yardstick, const std::string& hostile,
              const std::string& legit, double goal) {
    auto t = zb::paired_times(
        k_rounds, [&] { report_or_complain(hostile); }, [&] { report_or_complain(legit); });
    zb::report({figure, zb::ms(t.a_median), yardstick + " " + zb::ms(t.b_median), t.ratio, zb::Better::lower, goal});
}

// Crafted pictures beside their legitimate counterparts.
void hostile_pictures(const TempDir& dir) {
    const Bytes flat = noisy_jpeg(4000, 3000, 90, 0, true);
    const std::string legit_jpeg = dir.write("flat-progressive.jpg", flat);
    const std::string scans = dir.write("scans.jpg", with_repeated_last_scan(flat, 3000));
    time_row("report, 12 MP progressive JPEG of 3,000 empty scans", "report, the same picture's own scans", scans,
             legit_jpeg, 1.0);
    // The most a file can make the decoder do: scans that each refine
    // something, up to the limit (127, refused at the 101st). Each is a pass
    // over the blocks, as in a legitimate picture of that many scans; the
    // bound is twice the usual picture of the size (without the limit, three
    // times and more, growing with every scan).
    const std::string many = dir.write("many-scans.jpg", make_jpeg_of_scans(4000, 3000, 127));
    const std::string usual = dir.write("usual-scans.jpg", make_jpeg(4000, 3000, 1, 90, true));
    time_row("report, 12 MP progressive JPEG of 127 refining scans", "report, the same size in libjpeg's 6 scans", many,
             usual, 2.0);

    const Bytes block = camera_exif(true).build();
    const std::string zero_width = dir.write("zero-width.heic", heif_with_items(block, 135000, true));
    const std::string one_extent = dir.write("one-extent.heic", heif_with_items(block, 135000, false));
    time_row("report, HEIF of 135,000 items with zero-width extents", "report, the same items with one extent each",
             zero_width, one_extent, 1.5);

    std::vector<std::uint8_t> rgb(std::size_t(4000) * 3000 * 3);
    std::mt19937 rng(3);
    for (auto& v : rgb) v = static_cast<std::uint8_t>(rng() & 0x3F);
    std::uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.data(), 4000, 3000, 4000 * 3, 80, &encoded);
    const std::string real_webp = dir.write("real.webp", Bytes(encoded, encoded + size));
    WebPFree(encoded);
    const std::string claims = dir.write("claims.webp", webp_claiming(4000, 3000));
    time_row("report, tiny WebP claiming 12 MP", "report, a 12 MP WebP", claims, real_webp, 1.0);
    // What the claimed pixels need, one RGB buffer, is the most a file of any
    // size may make the report reserve; the goal leaves the decoder its row caches.
    const double pixels_kib = 4000.0 * 3000.0 * 3.0 / 1024.0;
    std::vector<double> heap, ratios;
    for (int i = 0; i < k_rounds; ++i) {
        heap.push_back(peak_growth_kib([&] { report_or_complain(claims); }));
        ratios.push_back(heap.back() / pixels_kib);
    }
    zb::report({"report heap, tiny WebP claiming 12 MP", kib(zb::spread_of(heap).median),
                "its pixels' RGB buffer " + kib(pixels_kib), zb::spread_of(ratios), zb::Better::lower, 1.05});
}

}  // namespace

int main() {
    TempDir dir;
    const std::vector<Photo> photos = {make_photo(dir, "12 MP photo", noisy_jpeg(4000, 3000, 92)),
                                       make_photo(dir, "1 MP photo", noisy_jpeg(1200, 900, 92))};
    // Memory flat in the file size: the same 1 MP photo with 64 MB after its end.
    {
        Bytes padded = read_file(photos[1].paths[0]);
        padded.resize(padded.size() + (64u << 20), 0x5A);
        const std::string path = dir.write("padded.jpg", padded);
        auto m = paired_memory(
            k_rounds, [&] { report_or_complain(path); }, [&] { bare_decode(path); });
        zb::report({"report memory, 1 MP photo + 64 MB after it", kib(m.a_median),
                    "bare libjpeg-turbo decode " + kib(m.b_median), m.ratio, zb::Better::lower, 1.1});
    }
    hostile_pictures(dir);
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
        zb::report({"report, " + photo.label + ", warm", zb::ms(t.a_median),
                    "bare libjpeg-turbo decode " + zb::ms(t.b_median), t.ratio, zb::Better::lower, 1.1});

        // Cold: the file leaves the page cache before each side's run.
        t = zb::paired_times(
            k_rounds,
            [&] {
                evict(paths[k]);
                report(k);
            },
            [&] {
                evict(paths[k]);
                bare_decode(paths[k]);
            });
        zb::report({"report, " + photo.label + ", cold", zb::ms(t.a_median),
                    "bare libjpeg-turbo decode " + zb::ms(t.b_median), t.ratio, zb::Better::lower, 1.1});

        auto m = paired_memory(
            k_rounds, [&] { report(k); }, [&] { bare_decode(paths[k]); });
        zb::report({"report memory, " + photo.label + ", warm", kib(m.a_median),
                    "bare libjpeg-turbo decode " + kib(m.b_median), m.ratio, zb::Better::lower, 1.1});
        m = paired_memory(
            k_rounds,
            [&] {
                evict(paths[k]);
                report(k);
            },
            [&] {
                evict(paths[k]);
                bare_decode(paths[k]);
            });
        zb::report({"report memory, " + photo.label + ", cold", kib(m.a_median),
                    "bare libjpeg-turbo decode " + kib(m.b_median), m.ratio, zb::Better::lower, 1.1});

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
            // A separate Perl process whose start alone outweighs the work: shown, never a yardstick.
            const std::string out_tool = dir.file("clean-exiftool.jpg");
            std::vector<double> tool;
            for (int r = 0; r < 3; ++r)
                tool.push_back(zb::seconds_of([&] {
                    std::remove(out_tool.c_str());
                    if (!zb::run_program({"exiftool", "-q", "-EXIF:All=", "-o", out_tool, paths[k]}))
                        std::fprintf(stderr, "exiftool failed\n");
                }));
            zb::context("strip, " + photo.label + ": exiftool -EXIF:All= " + zb::ms(zb::spread_of(tool).median) +
                        " (a process of its own), ZELT " + zb::ms(t.a_median));
        }
    }
    return 0;
}

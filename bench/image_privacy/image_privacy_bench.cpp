// The report and the cleaned copy of camera-sized JPEGs (12 MP with EXIF),
// beside exiftool and exiv2 on the same files, a bare libjpeg-turbo decode
// (the report decodes fully, so that is its floor) and cp for the strip.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "fixtures.hpp"
#include "image_privacy/metadata_report.hpp"
#include "image_privacy/metadata_strip.hpp"

namespace ip = zelt::image_privacy;
using namespace zelt::image_privacy::fixtures;

namespace {

constexpr int k_files = 3;

struct Photos {
    TempDir dir;
    std::vector<std::string> paths;
    Photos() {
        Bytes exif = exif_app1(camera_exif(true).build());
        for (int i = 0; i < k_files; ++i)
            paths.push_back(dir.write("IMG_" + std::to_string(i) + ".jpg",
                                      jpeg_with_segments(make_jpeg(4000, 3000, 3, 85 + i), {exif})));
    }
    std::string out(int i) const { return dir.file("clean_" + std::to_string(i) + ".jpg"); }
};

const Photos& photos() {
    static const Photos p;
    return p;
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

void run(benchmark::State& state, const std::string& command) {
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void BM_Report(benchmark::State& state) {
    const auto& p = photos();
    int i = 0;
    for (auto _ : state) {
        auto r = ip::scan_image_metadata(p.paths[i++ % k_files], "maps.example.test");
        if (!r || !r->has_exif) state.SkipWithError("report failed");
        benchmark::DoNotOptimize(r);
    }
}

void BM_BareLibjpegDecode(benchmark::State& state) {
    const auto& p = photos();
    int i = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(p.paths[i++ % k_files].c_str(), "rb");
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
        benchmark::DoNotOptimize(row.data());
    }
}

void BM_ExiftoolReport(benchmark::State& state) {
    if (!have("exiftool")) return state.SkipWithError("exiftool missing");
    const auto& p = photos();
    int i = 0;
    for (auto _ : state) run(state, "exiftool -j '" + p.paths[i++ % k_files] + "' >/dev/null");
}

void BM_Exiv2Report(benchmark::State& state) {
    if (!have("exiv2")) return state.SkipWithError("exiv2 missing");
    const auto& p = photos();
    int i = 0;
    for (auto _ : state) run(state, "exiv2 -pa '" + p.paths[i++ % k_files] + "' >/dev/null");
}

void BM_Strip(benchmark::State& state) {
    const auto& p = photos();
    int i = 0;
    for (auto _ : state) {
        int k = i++ % k_files;
        if (!ip::strip_image_metadata(p.paths[k], p.out(k))) state.SkipWithError("strip failed");
    }
}

void BM_ExiftoolStrip(benchmark::State& state) {
    if (!have("exiftool")) return state.SkipWithError("exiftool missing");
    const auto& p = photos();
    int i = 0;
    for (auto _ : state) {
        int k = i++ % k_files;
        run(state, "exiftool -q -EXIF:all= -o '" + p.out(k) + ".x.jpg' '" + p.paths[k] +
                       "' && rm -f '" + p.out(k) + ".x.jpg'");
    }
}

void BM_Exiv2Strip(benchmark::State& state) {
    if (!have("exiv2")) return state.SkipWithError("exiv2 missing");
    const auto& p = photos();
    int i = 0;
    for (auto _ : state) {
        int k = i++ % k_files;
        // exiv2 edits in place, so it works on a copy (the copy is part of its cost).
        run(state, "cp '" + p.paths[k] + "' '" + p.out(k) + "' && exiv2 -d e '" + p.out(k) + "'");
    }
}

void BM_Cp(benchmark::State& state) {
    const auto& p = photos();
    int i = 0;
    for (auto _ : state) {
        int k = i++ % k_files;
        run(state, "cp '" + p.paths[k] + "' '" + p.out(k) + "'");
    }
}

}  // namespace

BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibjpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExiftoolReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exiv2Report)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExiftoolStrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exiv2Strip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

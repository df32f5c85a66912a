// The file scan's hashing pass beside sha256sum on the same 1 GiB file, with
// the peak memory each needs. The file is made once per run (random bytes, so
// neither side profits from a sparse file); ZELT_BENCH_HASH_FILE names an
// existing file to use instead.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "virustotal/file_hash.hpp"

namespace {

constexpr std::uint64_t file_size = 1ull << 30;

const std::string& bench_file() {
    static const std::string path = [] {
        if (const char* given = std::getenv("ZELT_BENCH_HASH_FILE")) return std::string(given);
        auto p = (std::filesystem::temp_directory_path() / ("zelt-hash-bench-" + std::to_string(::getpid()))).string();
        std::ofstream out(p, std::ios::binary);
        std::mt19937_64 random(42);
        std::vector<std::uint64_t> block(1 << 16);
        for (std::uint64_t written = 0; written < file_size; written += block.size() * sizeof(block[0])) {
            for (auto& word : block) word = random();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
        std::atexit([] { std::filesystem::remove(bench_file()); });
        return p;
    }();
    return path;
}

long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::string(field).size(), nullptr, 10);
    return -1;
}

void BM_hash_file_sha256(benchmark::State& state) {
    const auto& path = bench_file();
    std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak-memory count
    long before = status_kib("VmRSS:");
    for (auto _ : state) {
        auto digest = zelt::virustotal::hash_file_sha256(path);
        if (!digest) state.SkipWithError(digest.error().c_str());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
    state.counters["peak_rss_growth_kib"] = static_cast<double>(status_kib("VmHWM:") - before);
}

void BM_sha256sum(benchmark::State& state) {
    const auto& path = bench_file();
    const std::string command = "sha256sum '" + path + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sha256sum failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["child_peak_rss_kib"] = static_cast<double>(children.ru_maxrss);
}

BENCHMARK(BM_hash_file_sha256)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_sha256sum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

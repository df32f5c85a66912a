// The file scan's hashing pass against `openssl dgst -sha256` on the same
// 1 GiB file (the CPU's SHA instructions, the strongest yardstick at hand),
// in alternating pairs; sha256sum is printed as context. The file is made
// once per run from random bytes, so no side profits from a sparse file;
// ZELT_BENCH_HASH_FILE names an existing file instead, and the bytes counted
// are always those of the file hashed. Both sides read from the page cache.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/spawn.hpp"
#include "common/table.hpp"
#include "virustotal/file_hash.hpp"

namespace {

namespace zb = zelt::bench;

std::string make_file() {
    auto p = (std::filesystem::temp_directory_path() / ("zelt-hash-bench-" + std::to_string(::getpid()))).string();
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 16);
    for (std::uint64_t written = 0; written < (1ull << 30); written += block.size() * sizeof(block[0])) {
        for (auto& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    return p;
}

long peak_rss_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::string rate(double bytes, double seconds) { return zb::fixed(bytes / seconds / (1 << 20), 0) + " MiB/s"; }

}  // namespace

int main() {
    const char* given = std::getenv("ZELT_BENCH_HASH_FILE");
    const std::string path = given ? given : make_file();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    const auto bytes = static_cast<double>(st.st_size);
    bool ok = true;
    const auto ours = [&] {
        if (!zelt::virustotal::hash_file_sha256(path)) ok = false;
    };
    const auto openssl = [&] {
        if (!zb::run_program({"openssl", "dgst", "-sha256", path})) ok = false;
    };
    const long rss_before = peak_rss_kib();
    ours();  // brings the file into the page cache for both sides
    const auto t = zb::paired_times(7, ours, openssl);
    zb::report({"scan_file hashing, " + zb::fixed(bytes / (1 << 20), 0) + " MiB", rate(bytes, t.a_median),
                "openssl dgst -sha256 " + rate(bytes, t.b_median), t.ratio, zb::Better::lower, 1.1});
    const auto context = zb::paired_times(3, ours, [&] { zb::run_program({"sha256sum", path}); });
    std::printf("context: sha256sum %s; peak memory growth while hashing %ld KiB\n",
                rate(bytes, context.b_median).c_str(), peak_rss_kib() - rss_before);
    if (!given) std::filesystem::remove(path);
    if (!ok) std::fprintf(stderr, "a hashing run failed\n");
    return ok ? 0 : 1;
}

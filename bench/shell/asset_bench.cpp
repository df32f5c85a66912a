// What one request for a file costs: the lookup and the brotli decompression the
// shell performs anew for every request, over the interface this build embeds.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "shell/asset_table.hpp"

namespace {

const zelt::shell::AssetTable& table() {
    static const auto t = zelt::shell::AssetTable::from_blob(zelt::shell::embedded_blob());
    return t.value();
}

void answer_root_page(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(table().answer("/", "zelt://localhost"));
}
BENCHMARK(answer_root_page);

void answer_deep_route(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(table().answer("/dashboard/settings", "zelt://localhost"));
}
BENCHMARK(answer_deep_route);

// The largest embedded file: the worst case of decompressing on every request.
void answer_largest_file(benchmark::State& state) {
    auto blob = zelt::shell::embedded_blob();
    const auto* largest = std::max_element(blob.records, blob.records + blob.count, [](const auto& a, const auto& b) {
        return a.original_size < b.original_size;
    });
    std::string path = largest->path;
    for (auto _ : state) benchmark::DoNotOptimize(table().answer(path, "zelt://localhost"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largest->original_size));
    state.SetLabel(path);
}
BENCHMARK(answer_largest_file);

}  // namespace

BENCHMARK_MAIN();

// One encrypt_text and one decrypt_text call next to the argon2 tool with the
// same derivation parameters (ratio_vs_argon2_tool). The derivation should be
// the whole cost of a call; Debian's tool carries its own portable build of
// Argon2, so the same derivation through the linked library is measured too
// (ratio_vs_derivation, which should sit near 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypto/commands.hpp"
#include "crypto/primitives.hpp"
#include "lib/commands.hpp"

namespace {

// Password and salt are fixed texts; nothing outside reaches the shell line.
constexpr const char* k_tool_command =
    "printf '%s' 'bench password' | argon2 'bench salt 16 b' -id -t 2 -k 19456 -p 1 -l 32 2>/dev/null";

struct PipeClose {
    void operator()(FILE* f) const noexcept { pclose(f); }
};

// The tool's own timing of one derivation (it excludes process start-up).
std::optional<double> argon2_tool_seconds() {
    std::unique_ptr<FILE, PipeClose> pipe(popen(k_tool_command, "r"));
    if (!pipe) return std::nullopt;
    char line[256];
    std::optional<double> seconds;
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        double value = 0;
        char unit[16] = {};
        if (std::sscanf(line, "%lf %15s", &value, unit) == 2 && std::string(unit) == "seconds") seconds = value;
    }
    return seconds;
}

std::optional<double> derivation_seconds() {
    const std::string_view password = "bench password", salt = "bench salt 16 b";
    const auto start = std::chrono::steady_clock::now();
    auto key = zelt::crypto::derive_key(zelt::crypto::bytes_of(password), zelt::crypto::bytes_of(salt), 32);
    const auto end = std::chrono::steady_clock::now();
    if (!key) return std::nullopt;
    return std::chrono::duration<double>(end - start).count();
}

// The median of a few runs.
std::optional<double> median_of_runs(std::optional<double> (*run)()) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        if (auto s = run()) runs.push_back(*s);
    }
    if (runs.empty()) return std::nullopt;
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

struct Baselines {
    std::optional<double> tool = median_of_runs(argon2_tool_seconds);
    std::optional<double> derivation = median_of_runs(derivation_seconds);
};

const Baselines& baselines() {
    static const Baselines measured;
    return measured;
}

const zelt::CommandTable& table() {
    static const zelt::CommandTable t = [] {
        zelt::CommandTable built;
        zelt::crypto::register_commands(built);
        return built;
    }();
    return t;
}

nlohmann::json call(const std::string& name, const nlohmann::json& args) {
    nlohmann::json answer;
    zelt::Invocation inv{name, zelt::Arguments{args}, zelt::ApplicationHandle{nullptr}, nullptr};
    table().dispatch(std::move(inv), [&](zelt::CommandResult r) {
        if (r) answer = std::move(*r);
    });
    return answer;
}

const std::string k_text(1024, 'x');

template <class Body>
void measure_against_tool(benchmark::State& state, Body body) {
    const auto& base = baselines();
    if (!base.tool || *base.tool <= 0 || !base.derivation) {
        state.SkipWithError("argon2 tool or key derivation not available");
        return;
    }
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(body());
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double per_call = iterations > 0 ? elapsed / iterations : 0;
    state.counters["argon2_tool_ms"] = *base.tool * 1000;
    state.counters["derivation_ms"] = *base.derivation * 1000;
    state.counters["ratio_vs_argon2_tool"] = per_call / *base.tool;
    state.counters["ratio_vs_derivation"] = per_call / *base.derivation;
}

void BM_EncryptText(benchmark::State& state) {
    const nlohmann::json args{{"plaintext", k_text}, {"password", "bench password"}, {"algorithm", "AES-256-GCM"}};
    measure_against_tool(state, [&] { return call("encrypt_text", args); });
}
BENCHMARK(BM_EncryptText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecryptText(benchmark::State& state) {
    const auto encoded = call("encrypt_text", {{"plaintext", k_text}, {"password", "bench password"},
                                               {"algorithm", "AES-256-GCM"}});
    if (!encoded.is_string()) {
        state.SkipWithError("encrypt_text failed");
        return;
    }
    const nlohmann::json args{{"encoded", encoded}, {"password", "bench password"}};
    measure_against_tool(state, [&] { return call("decrypt_text", args); });
}
BENCHMARK(BM_DecryptText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

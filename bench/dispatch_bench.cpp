// Dispatch + decode overhead of one request, without a command body's own work.
#include <benchmark/benchmark.h>

#include <memory>

#include "ai_agent/commands.hpp"
#include "app/command_table.hpp"
#include "app/greet.hpp"
#include "crypto/commands.hpp"
#include "diagram/commands.hpp"
#include "image_privacy/commands.hpp"
#include "lib/commands.hpp"
#include "terminal/commands.hpp"
#include "virustotal/commands.hpp"

namespace {

// A host that drops every emit and channel message and answers the save dialog with an empty
// optional, so host work never enters the timings.
struct NullHost final : zelt::ApplicationHost {
    void emit(const std::string&, const nlohmann::json&) override {}
    void send_to_channel(std::uint32_t, const nlohmann::json&) override {}
    zelt::Result<std::optional<std::string>> save_file_dialog(const zelt::SaveDialogRequest&) override {
        return std::optional<std::string>{};
    }
};

void BM_DispatchGreet(benchmark::State& state) {
    zelt::ApplicationHandle app(std::make_shared<NullHost>());
    auto shared = std::make_shared<zelt::SharedState>();
    // The command table is built once from the default settings, before the loop, so its
    // construction is not timed.
    const auto table = zelt::app::application_commands(*zelt::settings::from_tree(zelt::settings::default_tree()));
    nlohmann::json args{{"name", "benchmark"}};
    for (auto _ : state) {
        // A fresh Invocation on each pass, because dispatch is handed this one by move.
        zelt::Invocation inv{"greet", zelt::Arguments{args}, app, shared};
        // DoNotOptimize keeps each result live, so the compiler cannot drop the dispatch as
        // unused.
        table.dispatch(std::move(inv), [](zelt::CommandResult r) { benchmark::DoNotOptimize(r); });
    }
}
BENCHMARK(BM_DispatchGreet);

void BM_DecodeResizeFailure(benchmark::State& state) {
    zelt::ApplicationHandle app(std::make_shared<NullHost>());
    // cols is -1, so every pass decodes arguments holding a negative column count.
    nlohmann::json args{{"rows", 24}, {"cols", -1}};
    for (auto _ : state) {
        zelt::Invocation inv{"resize_pty", zelt::Arguments{args}, app, nullptr};
        auto r = zelt::terminal::decode_resize_pty(inv);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DecodeResizeFailure);

// The page's request arrives as JSON text; parsing is part of the per-request cost.
void BM_ParseAndDispatchEncryptArgs(benchmark::State& state) {
    zelt::ApplicationHandle app(std::make_shared<NullHost>());
    const std::string text = R"({"plaintext":"hello world","password":"correct horse","algorithm":"AES-256-GCM"})";
    for (auto _ : state) {
        // Parsing the text sits inside the loop, so its cost is counted on each pass; only
        // decode_encrypt_text runs, never the encryption itself.
        zelt::Invocation inv{"encrypt_text", zelt::Arguments{nlohmann::json::parse(text)}, app, nullptr};
        auto r = zelt::crypto::decode_encrypt_text(inv);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ParseAndDispatchEncryptArgs);

}  // namespace

BENCHMARK_MAIN();

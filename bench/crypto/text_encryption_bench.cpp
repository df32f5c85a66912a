// One encrypt_text and one decrypt_text call against the key derivation they
// make, through the same library with the same parameters (Argon2id, t=2,
// 19 MiB, one lane), in alternating pairs: the derivation should be the whole
// cost of a call. Debian's argon2 tool, a slower portable build, is printed as
// context only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/table.hpp"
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

bool derive_once() {
    const std::string_view password = "bench password", salt = "bench salt 16 b";
    return static_cast<bool>(
        zelt::crypto::derive_key(zelt::crypto::bytes_of(password), zelt::crypto::bytes_of(salt), 32));
}

}  // namespace

int main() {
    namespace zb = zelt::bench;
    constexpr int rounds = 11;
    const nlohmann::json enc_args{{"plaintext", k_text}, {"password", "bench password"}, {"algorithm", "AES-256-GCM"}};
    const auto encoded = call("encrypt_text", enc_args);
    if (!encoded.is_string()) {
        std::fprintf(stderr, "encrypt_text failed\n");
        return 1;
    }
    const nlohmann::json dec_args{{"encoded", encoded}, {"password", "bench password"}};

    // The derivation is the whole cost of a call, so the command is timed
    // against the same derivation through the same library.
    auto t = zb::paired_times(
        rounds, [&] { call("encrypt_text", enc_args); }, [] { derive_once(); });
    zb::report({"encrypt_text, 1 KiB, AES-256-GCM", zb::ms(t.a_median),
                "Argon2id derivation alone " + zb::ms(t.b_median), t.ratio, zb::Better::lower, 1.1});
    t = zb::paired_times(
        rounds, [&] { call("decrypt_text", dec_args); }, [] { derive_once(); });
    zb::report({"decrypt_text, 1 KiB, AES-256-GCM", zb::ms(t.a_median),
                "Argon2id derivation alone " + zb::ms(t.b_median), t.ratio, zb::Better::lower, 1.1});

    // Context only: Debian's argon2 tool is a portable build, slower than the library.
    if (const auto tool = median_of_runs(argon2_tool_seconds))
        std::printf("context: the argon2 tool's own timing of the same derivation: %.1f ms\n", *tool * 1000);
    return 0;
}

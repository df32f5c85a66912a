// Arguments from the page: any JSON value through every decoder.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ai_agent/commands.hpp"
#include "app/command_table.hpp"
#include "app/greet.hpp"
#include "crypto/commands.hpp"
#include "diagram/commands.hpp"
#include "image_privacy/commands.hpp"
#include "terminal/commands.hpp"
#include "virustotal/commands.hpp"

namespace {
// Drops every event and message and answers a save dialog with no path.
struct NullHost final : zelt::ApplicationHost {
    void emit(const std::string&, const nlohmann::json&) override {}
    void send_to_channel(std::uint32_t, const nlohmann::json&) override {}
    zelt::Result<std::optional<std::string>> save_file_dialog(const zelt::SaveDialogRequest&) override {
        return std::optional<std::string>{};
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Input that does not parse as arguments ends the run at once.
    auto parsed = zelt::parse_arguments(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    // Static, so the handle is built once and reused across all runs.
    static zelt::ApplicationHandle app(std::make_shared<NullHost>());
    {
        zelt::Arguments args = std::move(*parsed);
        // Roughly one size in seven sets raw_bytes, so decoders see both settings.
        args.raw_bytes = size % 7 == 0;
        zelt::Invocation inv{"fuzz", std::move(args), app, nullptr};
        (void)zelt::app::decode_greet(inv);
        (void)zelt::crypto::decode_encrypt_text(inv);
        (void)zelt::crypto::decode_decrypt_text(inv);
        (void)zelt::image_privacy::decode_scan_image_metadata(inv);
        (void)zelt::image_privacy::decode_strip_image_metadata(inv);
        (void)zelt::virustotal::decode_scan_url(inv);
        (void)zelt::virustotal::decode_scan_file(inv);
        (void)zelt::ai_agent::decode_chat_with_ai(inv);
        (void)zelt::diagram::decode_save_diagram(inv);
        (void)zelt::terminal::decode_write_to_pty(inv);
        (void)zelt::terminal::decode_resize_pty(inv);
    }
    // Every decoder's result is discarded; a run fails only by crashing.
    return 0;
}

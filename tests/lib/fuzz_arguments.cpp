// Arguments from the page: any JSON value through every decoder.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "lib/command_args.hpp"

namespace {
struct NullHost final : zelt::ApplicationHost {
    void emit(const std::string&, const nlohmann::json&) override {}
    void send_to_channel(std::uint32_t, const nlohmann::json&) override {}
    zelt::Result<std::optional<std::string>> save_file_dialog(const zelt::SaveDialogRequest&) override {
        return std::optional<std::string>{};
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = zelt::parse_arguments(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    static zelt::ApplicationHandle app(std::make_shared<NullHost>());
    {
        zelt::Arguments args = std::move(*parsed);
        args.raw_bytes = size % 7 == 0;
        zelt::Invocation inv{"fuzz", std::move(args), app, nullptr};
        (void)zelt::decode_greet(inv);
        (void)zelt::decode_encrypt_text(inv);
        (void)zelt::decode_decrypt_text(inv);
        (void)zelt::decode_scan_image_metadata(inv);
        (void)zelt::decode_strip_image_metadata(inv);
        (void)zelt::decode_scan_url(inv);
        (void)zelt::decode_scan_file(inv);
        (void)zelt::decode_chat_with_ai(inv);
        (void)zelt::decode_save_diagram(inv);
        (void)zelt::decode_write_to_pty(inv);
        (void)zelt::decode_resize_pty(inv);
    }
    return 0;
}

#include "image_privacy/commands.hpp"

#include "image_privacy/metadata_report.hpp"
#include "image_privacy/metadata_strip.hpp"
#include "lib/command_args.hpp"
#include "settings/settings.hpp"

namespace zelt::image_privacy {

void register_commands(zelt::CommandTable& table) {
    table.add_sync("scan_image_metadata", [](const Invocation& inv) -> CommandResult {
        auto args = decode_scan_image_metadata(inv);
        if (!args) return std::move(args).take_error();
        auto report = scan_image_metadata(args->path, settings::current().maps.host);
        if (!report) return std::move(report).take_error();
        return to_json(*report);
    });
    table.add_sync("strip_image_metadata", [](const Invocation& inv) -> CommandResult {
        auto args = decode_strip_image_metadata(inv);
        if (!args) return std::move(args).take_error();
        auto done = strip_image_metadata(args->path, args->output_path);
        if (!done) return std::move(done).take_error();
        return nlohmann::json(nullptr);
    });
}

}  // namespace zelt::image_privacy

/*
 * Binds the two image-privacy commands to a command table. Each handler decodes its named path
 * arguments from the invocation, runs the scan or the strip, and passes any failure back
 * unchanged. The scan answers with its report as JSON; the strip answers with JSON null on
 * success.
 */
#include "image_privacy/commands.hpp"

#include "image_privacy/report/metadata_report.hpp"
#include "image_privacy/strip/metadata_strip.hpp"

namespace zelt::image_privacy {

Result<ScanImageMetadataArgs> decode_scan_image_metadata(const Invocation& inv) {
    ZELT_TRY(path, inv.reader().path("path", TextKind::borrowed_string));
    return ScanImageMetadataArgs{std::move(*path)};
}

Result<StripImageMetadataArgs> decode_strip_image_metadata(const Invocation& inv) {
    auto r = inv.reader();
    ZELT_TRY(path, r.path("path", TextKind::borrowed_string));
    ZELT_TRY(output, r.path("outputPath", TextKind::borrowed_string));
    return StripImageMetadataArgs{std::move(*path), std::move(*output)};
}

void register_commands(zelt::CommandTable& table, const std::string& maps_host) {
    // maps_host is captured by copy, so the handler does not depend on the caller's string staying
    // alive.
    table.add_sync("scan_image_metadata", [maps_host](const Invocation& inv) -> CommandResult {
        auto args = decode_scan_image_metadata(inv);
        if (!args) return std::move(args).take_error();
        auto report = scan_image_metadata(args->path, maps_host);
        if (!report) return std::move(report).take_error();
        return to_json(*report);
    });
    // This handler captures nothing; it writes to outputPath and reports only success or the
    // error.
    table.add_sync("strip_image_metadata", [](const Invocation& inv) -> CommandResult {
        auto args = decode_strip_image_metadata(inv);
        if (!args) return std::move(args).take_error();
        auto done = strip_image_metadata(args->path, args->output_path);
        if (!done) return std::move(done).take_error();
        return nlohmann::json(nullptr);
    });
}

}  // namespace zelt::image_privacy

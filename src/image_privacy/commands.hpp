#pragma once
// scan_image_metadata and strip_image_metadata, both synchronous.
#include <string>

#include "lib/commands.hpp"

namespace zelt::image_privacy {

struct ScanImageMetadataArgs {
    std::string path;
};
struct StripImageMetadataArgs {
    std::string path;
    std::string output_path;
};

Result<ScanImageMetadataArgs> decode_scan_image_metadata(const Invocation& inv);
Result<StripImageMetadataArgs> decode_strip_image_metadata(const Invocation& inv);

// maps_host: the map service the report's location links point at.
void register_commands(CommandTable& table, const std::string& maps_host);

}  // namespace zelt::image_privacy

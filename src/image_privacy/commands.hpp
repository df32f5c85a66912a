#pragma once
#include "lib/commands.hpp"

namespace zelt::image_privacy {

// scan_image_metadata and strip_image_metadata, both synchronous.
void register_commands(zelt::CommandTable& table);

}  // namespace zelt::image_privacy

#pragma once
#include "lib/commands.hpp"

namespace zelt::virustotal {

// scan_url and scan_file, asynchronous, reading the scanner settings.
void register_commands(zelt::CommandTable& table);

}  // namespace zelt::virustotal

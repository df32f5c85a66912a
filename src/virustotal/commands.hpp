#pragma once
// scan_url and scan_file, asynchronous, reading the scanner settings.
#include <string>

#include "lib/commands.hpp"

namespace zelt::virustotal {

struct ScanUrlArgs {
    std::string url;
};
struct ScanFileArgs {
    std::string file_path;
};

Result<ScanUrlArgs> decode_scan_url(const Invocation& inv);
Result<ScanFileArgs> decode_scan_file(const Invocation& inv);

void register_commands(CommandTable& table);

}  // namespace zelt::virustotal

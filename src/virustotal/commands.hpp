#pragma once
// scan_url and scan_file, asynchronous, against the service they are registered with.
#include <string>

#include "lib/commands.hpp"
#include "virustotal/scanner.hpp"

namespace zelt::virustotal {

struct ScanUrlArgs {
    std::string url;
};
struct ScanFileArgs {
    std::string file_path;
};

Result<ScanUrlArgs> decode_scan_url(const Invocation& inv);
Result<ScanFileArgs> decode_scan_file(const Invocation& inv);

void register_commands(CommandTable& table, const ScannerConfig& config);

}  // namespace zelt::virustotal

/*
 * Registers the two scan commands. Each decodes its one argument from the invocation and runs the
 * matching scanner coroutine with a copy of the configuration. The scan's result becomes a JSON
 * answer, and an error is passed through unchanged.
 */
#include "virustotal/commands.hpp"

#include "lib/async_command.hpp"

namespace zelt::virustotal {

Result<ScanUrlArgs> decode_scan_url(const Invocation& inv) {
    ZELT_TRY(url, inv.reader().text("url"));
    return ScanUrlArgs{std::move(*url)};
}

Result<ScanFileArgs> decode_scan_file(const Invocation& inv) {
    ZELT_TRY(path, inv.reader().path("filePath"));
    return ScanFileArgs{std::move(*path)};
}

namespace {

CommandResult answer_of(Result<ScanResult> result) {
    // The scanner's error text becomes the command's error as it is.
    if (!result) return std::move(result).take_error();
    return to_json(*result);
}

asio::awaitable<CommandResult> scan_url_answer(ScannerConfig config, ScanUrlArgs args) {
    co_return answer_of(co_await scan_url(std::move(config), std::move(args.url)));
}

asio::awaitable<CommandResult> scan_file_answer(ScannerConfig config, ScanFileArgs args) {
    co_return answer_of(co_await scan_file(std::move(config), std::move(args.file_path)));
}

}  // namespace

void register_commands(CommandTable& table, const ScannerConfig& config) {
    add_coroutine_command(table, "scan_url", decode_scan_url,
                          [config](ScanUrlArgs args) { return scan_url_answer(config, std::move(args)); });
    add_coroutine_command(table, "scan_file", decode_scan_file,
                          [config](ScanFileArgs args) { return scan_file_answer(config, std::move(args)); });
}

}  // namespace zelt::virustotal

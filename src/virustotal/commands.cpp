#include "virustotal/commands.hpp"

#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "lib/runtime.hpp"
#include "virustotal/scanner.hpp"

namespace zelt::virustotal {

Result<ScanUrlArgs> decode_scan_url(const Invocation& inv) {
    ZELT_TRY(url, inv.reader().text("url"));
    return ScanUrlArgs{std::move(*url)};
}

Result<ScanFileArgs> decode_scan_file(const Invocation& inv) {
    ZELT_TRY(path, inv.reader().text("filePath"));
    return ScanFileArgs{std::move(*path)};
}

namespace {

CommandResult answer_of(Result<ScanResult> result) {
    if (!result) return std::move(result).take_error();
    return to_json(*result);
}

template <class Decode, class Scan>
asio::awaitable<void> scan_task(Invocation inv, Responder respond, ScannerConfig config, Decode decode, Scan scan) {
    std::optional<CommandResult> answer;
    try {
        auto args = decode(inv);
        if (!args) {
            answer = std::move(args).take_error();
        } else {
            answer = answer_of(co_await scan(std::move(config), *args));
        }
    } catch (const std::exception& e) {
        answer = fail(e.what());
    }
    respond(std::move(*answer));
}

}  // namespace

void register_commands(CommandTable& table, const ScannerConfig& config) {
    table.add_async("scan_url", [config](Invocation inv, Responder respond) {
        asio::co_spawn(runtime_executor(),
                       scan_task(std::move(inv), std::move(respond), config, decode_scan_url,
                                 [](ScannerConfig c, const ScanUrlArgs& a) { return scan_url(std::move(c), a.url); }),
                       asio::detached);
    });
    table.add_async("scan_file", [config](Invocation inv, Responder respond) {
        asio::co_spawn(runtime_executor(),
                       scan_task(std::move(inv), std::move(respond), config, decode_scan_file,
                                 [](ScannerConfig c, const ScanFileArgs& a) { return scan_file(std::move(c), a.file_path); }),
                       asio::detached);
    });
}

}  // namespace zelt::virustotal

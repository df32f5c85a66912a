// What a page (or a foreign frame reaching the message handler) can send: the
// request text, the names and paths in it, and the addresses it navigates to.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/asset_table.hpp"
#include "shell/bridge_request.hpp"
#include "shell/capability.hpp"
#include "shell/navigation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto request = zelt::shell::parse_bridge_request(text);
    std::string_view name = request ? std::string_view(request->name) : text;

    static const zelt::shell::AssetTable empty;
    auto answer = empty.answer(name, "zelt://localhost");
    if (answer.status != 500) __builtin_trap();  // nothing to find in an empty table

    (void)zelt::shell::content_type_for(name, text);
    (void)zelt::shell::glob_match(name.substr(0, 64), text);
    (void)zelt::shell::judge_navigation({name, size % 2 == 0, size % 3 == 0}, "zelt://localhost");
    (void)zelt::shell::origin_of(text);
    return 0;
}

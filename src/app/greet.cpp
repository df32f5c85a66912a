/*
 * Answers the greet command synchronously with a greeting built from the name it is given.
 */
#include "app/greet.hpp"

namespace zelt::app {

// For example, "Ada" gives "Hello, Ada! You've been greeted from C++!".
std::string greet(std::string_view name) { return "Hello, " + std::string(name) + "! You've been greeted from C++!"; }

Result<GreetArgs> decode_greet(const Invocation& inv) {
    ZELT_TRY(name, inv.reader().text("name", TextKind::borrowed_string));
    return GreetArgs{std::move(*name)};
}

void register_greet(CommandTable& table) {
    table.add_sync("greet", [](const Invocation& inv) -> CommandResult {
        auto args = decode_greet(inv);
        // A decoding failure is returned unchanged as the command's error.
        if (!args) return std::move(args).take_error();
        return nlohmann::json(greet(args->name));
    });
}

}  // namespace zelt::app

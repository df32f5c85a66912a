// Assembles the command table from the units this build carries.
#include "lib/command_args.hpp"
#include "lib/commands.hpp"
#include "lib/greet.hpp"

#ifdef ZELT_HAS_CRYPTO
#include "crypto/commands.hpp"
#endif
#ifdef ZELT_HAS_IMAGE_PRIVACY
#include "image_privacy/commands.hpp"
#endif
#ifdef ZELT_HAS_VIRUSTOTAL
#include "virustotal/commands.hpp"
#endif
#ifdef ZELT_HAS_AI_AGENT
#include "ai_agent/commands.hpp"
#endif
#ifdef ZELT_HAS_DIAGRAM
#include "diagram/commands.hpp"
#endif
#ifdef ZELT_HAS_TERMINAL
#include "terminal/commands.hpp"
#endif

namespace zelt {
namespace {

// Each unit compiled into this build adds its commands here. Because inserting a name that is
// already taken throws, two units that register the same name fail at the first call of
// builtin_commands.
CommandTable assemble() {
    CommandTable table;
    // greet is synchronous. A decoding failure is its answer; otherwise the greeting is returned
    // as a JSON string.
    table.add_sync("greet", [](const Invocation& inv) -> CommandResult {
        auto args = decode_greet(inv);
        if (!args) return std::move(args).take_error();
        return nlohmann::json(greet(args->name));
    });
#ifdef ZELT_HAS_CRYPTO
    crypto::register_commands(table);
#endif
#ifdef ZELT_HAS_IMAGE_PRIVACY
    image_privacy::register_commands(table);
#endif
#ifdef ZELT_HAS_VIRUSTOTAL
    virustotal::register_commands(table);
#endif
#ifdef ZELT_HAS_AI_AGENT
    ai_agent::register_commands(table);
#endif
#ifdef ZELT_HAS_DIAGRAM
    diagram::register_commands(table);
#endif
#ifdef ZELT_HAS_TERMINAL
    terminal::register_commands(table);
#endif
    return table;
}

}  // namespace

// A function-local static, so the table is built once, on the first call, with thread-safe
// initialisation, and every later call returns that same table.
const CommandTable& builtin_commands() {
    static const CommandTable table = assemble();
    return table;
}

}  // namespace zelt

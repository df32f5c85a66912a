#include "app/command_table.hpp"

#include "ai_agent/commands.hpp"
#include "app/greet.hpp"
#include "crypto/commands.hpp"
#include "diagram/commands.hpp"
#include "image_privacy/commands.hpp"
#include "terminal/commands.hpp"
#include "virustotal/commands.hpp"

namespace zelt::app {
namespace {

// A new command goes into its unit's register_commands; a new unit adds one line here.
CommandTable assemble() {
    CommandTable table;
    register_greet(table);
    crypto::register_commands(table);
    image_privacy::register_commands(table);
    virustotal::register_commands(table);
    ai_agent::register_commands(table);
    diagram::register_commands(table);
    terminal::register_commands(table);
    return table;
}

}  // namespace

const CommandTable& application_commands() {
    static const CommandTable table = assemble();
    return table;
}

}  // namespace zelt::app

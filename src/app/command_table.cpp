/*
 * Builds the table of every command the application answers, and hands each unit only the part of
 * the settings it needs.
 */
#include "app/command_table.hpp"

#include "ai_agent/commands.hpp"
#include "app/greet.hpp"
#include "crypto/commands.hpp"
#include "diagram/commands.hpp"
#include "image_privacy/commands.hpp"
#include "shell/inspector_environment.hpp"
#include "terminal/commands.hpp"
#include "virustotal/commands.hpp"

namespace zelt::app {

// A new command goes into its unit's register_commands; a new unit adds one line here.
CommandTable application_commands(const settings::Settings& settings) {
    CommandTable table;
    register_greet(table);
    crypto::register_commands(table);
    image_privacy::register_commands(table, settings.maps.host);
    // The scanner takes its base address and API key from the settings, not from the environment.
    virustotal::register_commands(
        table, virustotal::ScannerConfig{.base_url = settings.scanner.base_url, .api_key = settings.scanner.api_key});
    // The AI chat never takes the shell inspector's variables from `.env`. It reads its key from
    // the process environment, which the registered command keeps by reference.
    ai_agent::register_commands(table,
                                ai_agent::ChatConfig{.url = settings.backend_ai.url,
                                                     .referer = settings.backend_ai.referer,
                                                     .never_from_dotenv = {shell::inspector_variables.begin(),
                                                                           shell::inspector_variables.end()}},
                                process_environment());
    diagram::register_commands(table);
    terminal::register_commands(table);
    return table;
}

}  // namespace zelt::app

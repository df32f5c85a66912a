#pragma once
#include "lib/commands.hpp"
#include "settings/settings.hpp"

namespace zelt::app {

// Every command of the application, in the order requested names are compared,
// each unit handed the part of the settings it needs.
CommandTable application_commands(const settings::Settings& settings);

}  // namespace zelt::app

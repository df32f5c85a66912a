#pragma once
#include "lib/commands.hpp"

namespace zelt::app {

// Every command of the application, in the order requested names are compared.
const CommandTable& application_commands();

}  // namespace zelt::app

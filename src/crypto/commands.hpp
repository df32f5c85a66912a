#pragma once

#include "lib/commands.hpp"

namespace zelt::crypto {

// Adds encrypt_text and decrypt_text, both synchronous.
void register_commands(zelt::CommandTable& table);

}  // namespace zelt::crypto

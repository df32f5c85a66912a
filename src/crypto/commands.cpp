#include "crypto/commands.hpp"

namespace zelt::crypto {

void register_commands(zelt::CommandTable&) {}

}  // namespace zelt::crypto

#pragma once
// greet, answered by the back-end itself.
#include <string>
#include <string_view>

#include "lib/commands.hpp"

namespace zelt::app {

struct GreetArgs {
    std::string name;
};

std::string greet(std::string_view name);
Result<GreetArgs> decode_greet(const Invocation& inv);
void register_greet(CommandTable& table);

}  // namespace zelt::app

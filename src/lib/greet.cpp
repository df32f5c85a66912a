/*
 * Builds a fixed greeting sentence that embeds the given name.
 */
#include "lib/greet.hpp"

namespace zelt {

std::string greet(std::string_view name) {
    return "Hello, " + std::string(name) + "! You've been greeted from C++!";
}

}  // namespace zelt

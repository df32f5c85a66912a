/*
 * Declares greet, which wraps a name in a fixed greeting sentence.
 */
#pragma once
#include <string>
#include <string_view>

namespace zelt {

std::string greet(std::string_view name);

}  // namespace zelt

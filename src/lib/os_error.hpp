#pragma once
#include <string>
#include <system_error>

namespace zelt {

// The operating system's text for an errno value ("No such file or directory").
inline std::string os_error_text(int code) { return std::system_category().message(code); }

}  // namespace zelt

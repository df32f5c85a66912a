#pragma once
// ASCII case and white space. Header names, schemes and file extensions are
// compared byte by byte in ASCII, never through the locale (GTK sets one).
#include <string>
#include <string_view>

namespace zelt {

inline constexpr std::string_view ascii_space = " \t\n\r\f\v";

// A-Z become a-z; every other byte stands.
std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

// The text without the given bytes at either end.
std::string_view trim(std::string_view text, std::string_view blanks = ascii_space) noexcept;

}  // namespace zelt

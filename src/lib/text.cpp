/*
 * ASCII-only case folding, case-blind comparison and trimming, through a byte mapper that touches
 * nothing outside A-Z.
 */
#include "lib/text.hpp"

#include <algorithm>

namespace zelt {
namespace {

char lower_byte(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower_byte);
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    // The four-iterator equal makes texts of different lengths compare false.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lower_byte(x) == lower_byte(y); });
}

std::string_view trim(std::string_view text, std::string_view blanks) noexcept {
    const auto first = text.find_first_not_of(blanks);
    // When every byte is a blank, or text is empty, the answer is an empty view at the end of
    // text.
    if (first == std::string_view::npos) return text.substr(text.size());
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace zelt

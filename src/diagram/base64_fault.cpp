/*
 * Checks a Base64 text in a fixed order (alphabet, length, padding, then unused trailing bits) and
 * describes the first rule it breaks.
 */
#include "diagram/base64_fault.hpp"

#include <cstdint>

namespace zelt::diagram {
namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string symbol_at(std::string_view what, std::string_view text, std::size_t offset) {
    return std::string(what) + " " + std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " +
           std::to_string(offset) + ".";
}

}  // namespace

std::optional<std::string> describe_base64_fault(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // '=' passes here wherever it appears; its position is checked below.
        if (text[i] != '=' && sextet(text[i]) < 0) return symbol_at("Invalid symbol", text, i);
    }
    if (text.size() % 4 != 0) return "Invalid input length.";

    std::size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    const std::size_t data_chars = text.size() - padding;
    // At most two '=' are allowed, and only at the end: "====" and "A=AA" both fail here.
    if (padding > 2 || text.substr(0, data_chars).find('=') != std::string_view::npos) return "Invalid padding.";

    // The bits past the last whole byte must be zero, or two texts would
    // decode to the same bytes.
    if (padding == 2 && (sextet(text[data_chars - 1]) & 0x0F) != 0)
        return symbol_at("Invalid last symbol", text, data_chars - 1);
    // With two '=', "QQ==" passes (Q is 16) while "QR==" fails at offset 1 (R is 17). With one
    // '=', the two unused low bits of the last data symbol must likewise be zero.
    if (padding == 1 && (sextet(text[data_chars - 1]) & 0x03) != 0)
        return symbol_at("Invalid last symbol", text, data_chars - 1);
    // Empty text passes every check and is accepted.
    return std::nullopt;
}

}  // namespace zelt::diagram

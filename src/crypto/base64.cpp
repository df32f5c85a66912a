/*
 * Encodes bytes into the standard Base64 alphabet with '=' padding and decodes strictly, refusing
 * any text the encoder could not have produced. Both directions work on groups of three bytes and
 * four six-bit characters. Decoding looks each character up in a table built at compile time,
 * which maps every alphabet character to its value and every other byte to -1.
 */
#include "crypto/base64.hpp"

#include <array>

namespace zelt::crypto {
namespace {

constexpr std::string_view k_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::int8_t k_invalid = -1;

// The table is indexed by the character read as unsigned, so bytes above 127 land in range instead
// of at a negative index. Every slot not filled from the alphabet stays -1.
constexpr std::array<std::int8_t, 256> make_reverse_table() {
    std::array<std::int8_t, 256> table{};
    table.fill(k_invalid);
    for (std::size_t i = 0; i < k_alphabet.size(); ++i) {
        table[static_cast<unsigned char>(k_alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr auto k_reverse = make_reverse_table();

int sextet(char c) { return k_reverse[static_cast<unsigned char>(c)]; }

}  // namespace

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    std::string out;
    // This is the exact output length: each started group of three bytes takes four characters, so
    // 5 bytes give 7 / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out.push_back(k_alphabet[(n >> 18) & 63]);
        out.push_back(k_alphabet[(n >> 12) & 63]);
        out.push_back(k_alphabet[(n >> 6) & 63]);
        out.push_back(k_alphabet[n & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // With one or two bytes left over, the missing bytes count as zero, and only the characters
    // they alone would fill become '='. For "Ma", n is 0x4D6100, which gives sextets 19, 22 and 4,
    // so the output is "TWE=".
    if (rest == 1) {
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        out.push_back(k_alphabet[(n >> 18) & 63]);
        out.push_back(k_alphabet[(n >> 12) & 63]);
        out.append("==");
    } else if (rest == 2) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        out.push_back(k_alphabet[(n >> 18) & 63]);
        out.push_back(k_alphabet[(n >> 12) & 63]);
        out.push_back(k_alphabet[(n >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Padding counts only at the very end; with no '=' there, the whole text is data. An empty
    // text has no groups and yields an empty vector.
    if (!text.empty() && text.back() == '=') {
        padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    }
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t data_chars = text.size() - padding;
    // Every character before the padding must be in the alphabet; '=' elsewhere is rejected here.
    for (std::size_t i = 0; i < data_chars; ++i) {
        if (sextet(text[i]) == k_invalid) return std::nullopt;
    }
    std::size_t i = 0;
    for (; i + 4 <= data_chars; i += 4) {
        const std::uint32_t n = (std::uint32_t(sextet(text[i])) << 18) | (std::uint32_t(sextet(text[i + 1])) << 12) |
                                (std::uint32_t(sextet(text[i + 2])) << 6) | std::uint32_t(sextet(text[i + 3]));
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(n));
    }
    // The last group is partial, and i points at its start. Its last data character carries bits
    // beyond the final byte, and those bits must be zero: "TQ==" passes (b is 16) and gives 77,
    // while "TR==" is refused.
    if (padding == 2) {
        const std::uint32_t a = std::uint32_t(sextet(text[i]));
        const std::uint32_t b = std::uint32_t(sextet(text[i + 1]));
        if ((b & 0x0F) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
    } else if (padding == 1) {
        const std::uint32_t a = std::uint32_t(sextet(text[i]));
        const std::uint32_t b = std::uint32_t(sextet(text[i + 1]));
        const std::uint32_t c = std::uint32_t(sextet(text[i + 2]));
        if ((c & 0x03) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
        out.push_back(static_cast<std::uint8_t>(((b & 0x0F) << 4) | (c >> 2)));
    }
    return out;
}

}  // namespace zelt::crypto

/*
 * Encodes bytes as Base64 and decodes it strictly, using one 256-entry table per alphabet that
 * maps each byte to its 6-bit value or -1. Decoding checks the whole text before writing any
 * output: first that every character is in the alphabet or is '=', then the length, the padding
 * and the unused low bits of the last symbol, in that order, so the error names the first of these
 * faults. Only then does it turn each four-symbol group into three bytes and a 2- or 3-symbol tail
 * into one or two bytes. Both public decoders share one template and differ only in the container
 * that receives the bytes.
 */
#include "lib/base64.hpp"

#include <array>

namespace zelt {
namespace {

constexpr std::string_view standard_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view url_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using Sextets = std::array<std::int8_t, 256>;  // -1: not in the alphabet

// Built at compile time. Every byte outside the alphabet, '=' included, stays -1, so the decoder
// has to handle '=' on its own.
constexpr Sextets sextets_of(std::string_view alphabet) {
    Sextets table{};
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr Sextets standard_sextets = sextets_of(standard_alphabet);
constexpr Sextets url_sextets = sextets_of(url_alphabet);

// The byte is named by its unsigned value, so '!' at offset 4 gives "Invalid symbol 33, offset
// 4.".
std::string symbol_fault(std::string_view what, std::string_view text, std::size_t offset) {
    return std::string(what) + " " + std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " +
           std::to_string(offset) + ".";
}

template <class Bytes>
Result<Bytes> decode_into(std::string_view text, Base64Form form) {
    const Sextets& sextet = form.url_safe ? url_sextets : standard_sextets;
    // This is called only for positions before the padding, which the checks below have already
    // shown to be alphabet symbols, so a -1 entry never reaches the shifts.
    const auto value = [&](std::size_t i) {
        return static_cast<std::uint32_t>(sextet[static_cast<unsigned char>(text[i])]);
    };

    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '=' && sextet[static_cast<unsigned char>(text[i])] < 0)
            return fail(symbol_fault("Invalid symbol", text, i));

    // Trailing '=' are counted from the end. An '=' earlier in the text is caught by the find in
    // the padding check.
    std::size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    const std::size_t data_chars = text.size() - padding;
    // The padded form needs a multiple of four characters in all. The unpadded form refuses only a
    // data length one past a multiple of four, because a lone symbol carries 6 bits, less than a
    // byte: "QQ" passes and "QUJDR" fails.
    if (form.padded ? text.size() % 4 != 0 : data_chars % 4 == 1) return fail("Invalid input length.");
    if (padding > 2 || (padding > 0 && text.size() % 4 != 0) ||
        text.substr(0, data_chars).find('=') != std::string_view::npos)
        return fail("Invalid padding.");
    // Bits past the last whole byte must be zero, or two texts would decode
    // to the same bytes.
    const std::size_t tail = data_chars % 4;
    // Two tail symbols carry 12 bits of which 8 are used, and three carry 18 of which 16 are used.
    // For example, "QQ" has Q=16, 16&0x0F=0, and decodes to 65 ('A'), while "QR" has R=17,
    // 17&0x0F=1, and is refused.
    if ((tail == 2 && (value(data_chars - 1) & 0x0F) != 0) || (tail == 3 && (value(data_chars - 1) & 0x03) != 0))
        return fail(symbol_fault("Invalid last symbol", text, data_chars - 1));

    Bytes out;
    // Each full group gives three bytes, and a tail gives at most two more.
    out.reserve(data_chars / 4 * 3 + 2);
    using Byte = typename Bytes::value_type;
    std::size_t i = 0;
    for (; i + 4 <= data_chars; i += 4) {
        // Four 6-bit values packed into 24 bits, highest first, which are then split into three
        // bytes.
        const std::uint32_t n = value(i) << 18 | value(i + 1) << 12 | value(i + 2) << 6 | value(i + 3);
        out.push_back(static_cast<Byte>(n >> 16));
        out.push_back(static_cast<Byte>(n >> 8));
        out.push_back(static_cast<Byte>(n));
    }
    // A 2-symbol tail gives one byte, from 6+2 bits. A 3-symbol tail adds a second byte, from the
    // first symbol's low 4 bits and the next symbol's high 4.
    if (tail >= 2) out.push_back(static_cast<Byte>(value(i) << 2 | value(i + 1) >> 4));
    if (tail == 3) out.push_back(static_cast<Byte>((value(i + 1) & 0x0F) << 4 | value(i + 2) >> 2));
    return out;
}

}  // namespace

std::string encode_base64(std::span<const std::uint8_t> bytes, Base64Form form) {
    const std::string_view alphabet = form.url_safe ? url_alphabet : standard_alphabet;
    std::string out;
    // This is the padded length; the unpadded output is at most this long.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, and the inner loop emits them as four 6-bit indices from high
        // to low.
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(alphabet[(n >> shift) & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return out;
    // The missing bytes count as zero, so the last symbol's unused low bits are zero, which is
    // exactly what the decoder requires. One leftover byte gives two symbols and two bytes give
    // three: "A" becomes "QQ" plus "==" when padded.
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
    out.push_back(alphabet[(n >> 18) & 63]);
    out.push_back(alphabet[(n >> 12) & 63]);
    if (rest == 2) out.push_back(alphabet[(n >> 6) & 63]);
    if (form.padded) out.append(3 - rest, '=');
    return out;
}

std::string encode_base64(std::string_view bytes, Base64Form form) {
    // The string's chars are read as raw bytes; only the pointer type changes.
    return encode_base64(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), form);
}

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text, Base64Form form) {
    return decode_into<std::vector<std::uint8_t>>(text, form);
}

Result<std::string> decode_base64_to_string(std::string_view text, Base64Form form) {
    return decode_into<std::string>(text, form);
}

}  // namespace zelt

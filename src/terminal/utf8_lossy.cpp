#include "terminal/utf8_lossy.hpp"

namespace zelt::terminal {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at bytes[i], or the length of the
// maximal subpart of one (negated) when it is cut short or malformed.
int sequence_length(std::span<const std::uint8_t> bytes, std::size_t i) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) return 1;
    int need;
    std::uint8_t low = 0x80, high = 0xBF;  // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;       // no overlong forms
        if (lead == 0xED) high = 0x9F;      // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;       // no overlong forms
        if (lead == 0xF4) high = 0x8F;      // nothing above U+10FFFF
    } else {
        return -1;
    }
    int taken = 1;
    for (int k = 0; k < need; ++k) {
        std::size_t at = i + 1 + static_cast<std::size_t>(k);
        if (at >= bytes.size()) return -taken;
        std::uint8_t b = bytes[at];
        std::uint8_t lo = k == 0 ? low : 0x80;
        std::uint8_t hi = k == 0 ? high : 0xBF;
        if (b < lo || b > hi) return -taken;
        ++taken;
    }
    return taken;
}

}  // namespace

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        int n = sequence_length(bytes, i);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), static_cast<std::size_t>(n));
            i += static_cast<std::size_t>(n);
        } else {
            out.append(k_replacement);
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

}  // namespace zelt::terminal

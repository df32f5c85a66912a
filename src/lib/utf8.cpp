#include "lib/utf8.hpp"

namespace zelt {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// What starts at one position: a whole character of `length` bytes, the
// `length` bytes of a maximal ill-formed subpart, or a character the bytes
// end in the middle of (its `length` bytes are all there is).
struct Sequence {
    enum class Kind { character, ill_formed, cut } kind;
    std::size_t length;
};

Sequence sequence_at(std::string_view data, std::size_t i) {
    const auto lead = static_cast<unsigned char>(data[i]);
    if (lead < 0x80) return {Sequence::Kind::character, 1};
    std::size_t need;
    unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return {Sequence::Kind::ill_formed, 1};
    }
    for (std::size_t k = 1; k < need; ++k) {
        if (i + k >= data.size()) return {Sequence::Kind::cut, k};
        const auto c = static_cast<unsigned char>(data[i + k]);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return {Sequence::Kind::ill_formed, k};
    }
    return {Sequence::Kind::character, need};
}

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Decodes data into out; answers where a cut character at the end starts
// (data.size() when there is none).
std::size_t repair(std::string_view data, std::string& out) {
    out.reserve(out.size() + data.size());
    std::size_t i = 0;
    while (i < data.size()) {
        const Sequence s = sequence_at(data, i);
        if (s.kind == Sequence::Kind::cut) return i;
        if (s.kind == Sequence::Kind::character)
            out.append(data.substr(i, s.length));
        else
            out.append(replacement);
        i += s.length;
    }
    return data.size();
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence s = sequence_at(bytes, i);
        if (s.kind != Sequence::Kind::character) return false;
        i += s.length;
    }
    return true;
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept { return is_valid_utf8(as_chars(bytes)); }

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    if (repair(bytes, out) < bytes.size()) out.append(replacement);
    return out;
}

std::string to_valid_utf8(std::span<const std::uint8_t> bytes) { return to_valid_utf8(as_chars(bytes)); }

std::string Utf8StreamDecoder::feed(std::string_view bytes) {
    std::string data = std::move(m_pending);
    data.append(bytes);
    std::string out;
    const std::size_t rest = repair(data, out);
    m_pending = data.substr(rest);
    return out;
}

}  // namespace zelt

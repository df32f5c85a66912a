#include "net/utf8.hpp"

namespace zelt::net {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the sequence a lead byte starts and the range of its second
// byte; 0 for bytes that cannot start one.
struct Lead {
    int length;
    unsigned char low;
    unsigned char high;
};

Lead lead_of(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Decodes data into out; answers where an unfinished sequence at the end
// starts (data.size() when there is none).
std::size_t decode(std::string_view data, std::string& out) {
    std::size_t i = 0;
    const std::size_t n = data.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(data[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        Lead lead = lead_of(b);
        if (lead.length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        int k = 1;
        for (; k < lead.length; ++k) {
            if (i + static_cast<std::size_t>(k) >= n) return i;  // unfinished: wait for more
            auto c = static_cast<unsigned char>(data[i + static_cast<std::size_t>(k)]);
            unsigned char low = k == 1 ? lead.low : 0x80;
            unsigned char high = k == 1 ? lead.high : 0xBF;
            if (c < low || c > high) break;
        }
        if (k < lead.length) {
            out += replacement;
            i += static_cast<std::size_t>(k);
            continue;
        }
        out.append(data.substr(i, static_cast<std::size_t>(lead.length)));
        i += static_cast<std::size_t>(lead.length);
    }
    return n;
}

}  // namespace

std::string Utf8StreamDecoder::feed(std::string_view bytes) {
    std::string data = std::move(m_pending);
    data.append(bytes);
    std::string out;
    out.reserve(data.size());
    std::size_t rest = decode(data, out);
    m_pending = data.substr(rest);
    return out;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    if (decode(bytes, out) < bytes.size()) out += replacement;
    return out;
}

}  // namespace zelt::net

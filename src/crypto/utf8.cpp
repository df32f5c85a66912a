/*
 * Walks the bytes one sequence at a time, choosing the sequence length and the allowed range of
 * its second byte from the lead byte.
 */
#include "crypto/utf8.hpp"

namespace zelt::crypto {

bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // C0, C1, F5 to FF and stray continuation bytes fall through to the final else and are
        // rejected.
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0) lo = 0xA0;       // overlong
            if (b == 0xED) hi = 0x9F;       // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0) lo = 0x90;       // overlong
            if (b == 0xF4) hi = 0x8F;       // beyond U+10FFFF
        } else {
            return false;
        }
        // Too few bytes remain after the lead byte, as with E2 82 at the end of the input.
        if (n - i <= extra) return false;
        // E0 9F is overlong and ED A0 is a surrogate, so both fall outside their narrowed range.
        // E2 82 AC passes and advances i by 3.
        if (bytes[i + 1] < lo || bytes[i + 1] > hi) return false;
        for (std::size_t k = 2; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace zelt::crypto

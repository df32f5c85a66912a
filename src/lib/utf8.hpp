#pragma once
// UTF-8 checking and repair. Repair follows the Unicode practice of
// substituting maximal subparts (the one browsers' decoders use): each maximal
// piece of an ill-formed sequence becomes one U+FFFD, so "\xE2\x82" is one
// replacement and "\xC0\xAF" two. Well-formed means no overlong forms, no
// surrogates and nothing past U+10FFFF.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelt {

bool is_valid_utf8(std::string_view bytes) noexcept;
bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept;

// The whole text at once; an unfinished character at the end is replaced too.
std::string to_valid_utf8(std::string_view bytes);
std::string to_valid_utf8(std::span<const std::uint8_t> bytes);

// Decodes a byte stream read in pieces: a character split between two pieces
// is completed by the next one.
class Utf8StreamDecoder {
public:
    // The valid text of everything fed so far that is complete.
    std::string feed(std::string_view bytes);
    // Bytes of an unfinished character still waiting for the next piece.
    std::size_t pending() const noexcept { return m_pending.size(); }

private:
    std::string m_pending;
};

}  // namespace zelt

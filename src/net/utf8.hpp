#pragma once
// UTF-8 repair for text that comes from outside: invalid sequences become
// U+FFFD (one per maximal invalid subpart), so the text can always be carried
// as a JSON string.
#include <string>
#include <string_view>

namespace zelt::net {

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

// The whole text at once; an unfinished character at the end is replaced too.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace zelt::net

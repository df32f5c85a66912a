#include <gtest/gtest.h>

#include "lib/utf8.hpp"

namespace {

const std::string fffd = "\xEF\xBF\xBD";

std::string shown(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes)
        out += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    return out;
}

// One U+FFFD per maximal ill-formed subpart, whole text or streamed a byte at
// a time (a cut end counted as the whole-text form counts it).
TEST(Utf8, RepairReplacesEachMaximalIllFormedSubpart) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain \x1b[0m", "plain \x1b[0m"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x92", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x92"},  // é € 🔒
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},                  // U+FFFF, U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"ab\xE2\x82", "ab" + fffd},  // cut at the end: one replacement
        {"\xE2\x82"
         "A",
         fffd + "A"},  // cut by another character
        {"\x82\xAC"
         "cd",
         fffd + fffd + "cd"},       // lone continuation bytes, one each
        {"\xC0\xAF", fffd + fffd},  // overlong: C0 can start nothing
        {"\xC0\x80", fffd + fffd},
        {"\xE0\x80\xAF", fffd + fffd + fffd},             // overlong three-byte form
        {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
        {"\xF0\x9F\x94", fffd},
        {"\xF0\x9F\x94x", fffd + "x"},
        {"\xE2\x28\xA1", fffd + "(" + fffd},
        {"\xFF"
         "a",
         fffd + "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zelt::to_valid_utf8(c.in), c.out) << shown(c.in);
        EXPECT_EQ(zelt::is_valid_utf8(c.in), c.in == c.out) << shown(c.in);

        zelt::Utf8StreamDecoder decoder;
        std::string streamed;
        for (char b : c.in) streamed += decoder.feed(std::string(1, b));
        if (decoder.pending() > 0) streamed += fffd;
        EXPECT_EQ(streamed, c.out) << shown(c.in);
    }
}

TEST(Utf8, AStreamCompletesACharacterSplitBetweenPieces) {
    zelt::Utf8StreamDecoder decoder;
    EXPECT_EQ(decoder.feed("ab\xF0\x9F"), "ab");
    EXPECT_EQ(decoder.pending(), 2u);
    EXPECT_EQ(decoder.feed("\x94"), "");
    EXPECT_EQ(decoder.feed("\x92"
                           "c"),
              "\xF0\x9F\x94\x92"
              "c");
    EXPECT_EQ(decoder.pending(), 0u);
    // A piece that breaks the waiting character replaces only what was waiting.
    EXPECT_EQ(decoder.feed("\xE2\x82"), "");
    EXPECT_EQ(decoder.feed("d"), fffd + "d");
}

}  // namespace

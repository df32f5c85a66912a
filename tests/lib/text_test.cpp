#include <gtest/gtest.h>

#include "lib/text.hpp"

namespace {

// Only ASCII letters change: a byte of a UTF-8 character never does, whatever
// the locale says about it.
TEST(Text, CaseIsAsciiOnly) {
    EXPECT_EQ(zelt::ascii_lower("Content-TYPE .PNG z@[`{"), "content-type .png z@[`{");
    EXPECT_EQ(zelt::ascii_lower("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");  // ÉTÉ
    EXPECT_TRUE(zelt::equals_ignoring_ascii_case("X-ApiKey", "x-apikey"));
    EXPECT_FALSE(zelt::equals_ignoring_ascii_case("x-apikey", "x-apikeys"));
    EXPECT_FALSE(zelt::equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));  // É is not é here
}

// Both ends of A-Z beside their outside neighbours, and the two ends with the
// high bit set: a bound off by one changes one of these bytes. Each byte is
// also compared with the byte a case step away (bit 0x20), the same letter
// only for letters.
TEST(Text, OnlyTheBytesFromAToZAreLowered) {
    const struct {
        char in;
        char lowered;
        bool letter;
    } cases[] = {
        {'@', '@', false}, {'A', 'a', true}, {'Z', 'z', true},  {'[', '[', false},       {'`', '`', false},
        {'a', 'a', true},  {'z', 'z', true}, {'{', '{', false}, {'\xC1', '\xC1', false}, {'\xDA', '\xDA', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.in)));
        const std::string in(1, c.in);
        EXPECT_EQ(zelt::ascii_lower(in), std::string(1, c.lowered));
        EXPECT_EQ(zelt::equals_ignoring_ascii_case(in, std::string(1, static_cast<char>(c.in ^ 0x20))), c.letter);
    }
}

TEST(Text, TrimTakesTheGivenBlanksFromBothEnds) {
    struct Case {
        std::string_view in;
        std::string_view blanks;
        std::string_view out;
    };
    const Case cases[] = {
        {" \t\r\n\f\va b\v\f\n\r\t ", zelt::ascii_space, "a b"},
        {"   ", zelt::ascii_space, ""},
        {"", zelt::ascii_space, ""},
        {"x", zelt::ascii_space, "x"},
        {"\n value \n", " \t\r", "\n value \n"},  // a line feed is no blank here
        {"\t value \r", " \t\r", "value"},
    };
    for (const auto& c : cases) EXPECT_EQ(zelt::trim(c.in, c.blanks), c.out) << '"' << c.in << '"';
}

}  // namespace

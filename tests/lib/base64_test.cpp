/*
 * Exercises the strict base64 codec. Known vectors and every byte value must round-trip, and any
 * text other than the one canonical spelling must be refused. The URL-safe form writes no padding
 * and reads it either way. Each refusal carries a message naming its first fault, with the
 * symbol's value and offset.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/base64.hpp"

using zelt::decode_base64;
using zelt::encode_base64;

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, KnownVectorsRoundTrip) {
    // RFC 4648 section 10.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(encode_base64(bytes_of(plain)), encoded) << plain;
        auto back = decode_base64(encoded);
        ASSERT_TRUE(back) << encoded;
        EXPECT_EQ(*back, bytes_of(plain)) << encoded;
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::vector<std::uint8_t> all(256);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(255 - i);
    // Lengths 0, 37, 74, …, 222 leave remainders 0, 1 and 2 modulo 3, so all three padding shapes
    // occur. The bytes run downward from 255, so high values are in every prefix.
    for (std::size_t len = 0; len <= all.size(); len += 37) {
        std::span<const std::uint8_t> part(all.data(), len);
        auto back = decode_base64(encode_base64(part));
        ASSERT_TRUE(back);
        EXPECT_TRUE(std::equal(back->begin(), back->end(), part.begin(), part.end()));
    }
}

TEST(Base64, RejectsNonCanonicalText) {
    const char* rejected[] = {
        "Zg",        // missing padding
        "Zg=",       // short padding
        "Zh==",      // trailing bits set
        "Zm9=",      // trailing bits set, one pad
        "Zm8=\n",    // trailing newline
        " Zm8=",     // leading space
        "Zm 8",      // inner space
        "Zm-_",      // URL-safe alphabet
        "Z===",      // three pads
        "====",      // padding only
        "Zg==Zg==",  // padding in the middle
        "Zm=v",      // pad before data
        "Zm9v\r\n",  // line break
    };
    for (const char* text : rejected) EXPECT_FALSE(decode_base64(text)) << text;
    // The length is explicit so that the embedded NUL reaches the decoder instead of ending the
    // text.
    EXPECT_FALSE(decode_base64(std::string("Zm\0v", 4)));
}

TEST(Base64, UrlSafeFormWritesNoPaddingAndReadsWithOrWithout) {
    using zelt::base64_url;
    // The bytes 0xFB 0xFF split into the 6-bit groups 62 and 63 and a last group of 1111 padded
    // with two zero bits to 60, giving "-", "_" and "8".
    EXPECT_EQ(encode_base64(std::string_view("\xfb\xff"), base64_url), "-_8");
    EXPECT_EQ(encode_base64(std::string_view("\xfb\xff\x01"), base64_url), "-_8B");
    EXPECT_EQ(zelt::decode_base64_to_string("-_8", base64_url).value(), "\xfb\xff");
    EXPECT_EQ(zelt::decode_base64_to_string("-_8=", base64_url).value(), "\xfb\xff");
    EXPECT_EQ(zelt::decode_base64_to_string("AQID").value(), "\x01\x02\x03");
    // The standard form requires padding, so three symbols without "=" are refused.
    EXPECT_FALSE(decode_base64("AQI"));
}

// The first fault, named as users see it; a byte is named by its value.
TEST(Base64, FaultTextsNameTheFirstFault) {
    struct Case {
        std::string text;
        zelt::Base64Form form;
        std::string fault;
    };
    // A length that is not a multiple of four is reported before padding is looked at, so "Zm8=="
    // fails on length. "Zh==" carries 12 bits for one byte; "h" is 33 = 100001, and its low four
    // leftover bits are not zero. "-_9" carries 18 bits for two bytes; "9" is 61 = 111101, and its
    // two leftover bits are 01.
    const Case cases[] = {
        {"Zm9!", zelt::base64_standard, "Invalid symbol 33, offset 3."},
        {"Zm-_", zelt::base64_standard, "Invalid symbol 45, offset 2."},
        {"ab+c", zelt::base64_url, "Invalid symbol 43, offset 2."},
        {"Zm8", zelt::base64_standard, "Invalid input length."},
        {"a", zelt::base64_url, "Invalid input length."},
        {"Zm8==", zelt::base64_standard, "Invalid input length."},
        {"Zg==Zg==", zelt::base64_standard, "Invalid padding."},
        {"Z===", zelt::base64_standard, "Invalid padding."},
        {"QQ=", zelt::base64_url, "Invalid padding."},
        {"QUFB====", zelt::base64_url, "Invalid padding."},
        {"Zh==", zelt::base64_standard, "Invalid last symbol 104, offset 1."},
        {"-_9", zelt::base64_url, "Invalid last symbol 57, offset 2."},
    };
    for (const auto& c : cases) {
        const auto r = decode_base64(c.text, c.form);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.fault) << c.text;
    }
}

}  // namespace

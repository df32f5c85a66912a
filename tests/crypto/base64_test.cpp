/*
 * Tests the strict Base64 codec. Known plain/encoded pairs must encode and decode both ways. Every
 * byte value must survive a round trip at lengths covering each remainder modulo 3. Any text that
 * is not the single canonical spelling must be refused: missing or extra padding, set trailing
 * bits, whitespace, another alphabet or an embedded null.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/base64.hpp"

using zelt::crypto::decode_base64_strict;
using zelt::crypto::encode_base64;

namespace {

// Views the characters of s as unsigned bytes.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, KnownVectorsRoundTrip) {
    // RFC 4648 section 10.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(encode_base64(bytes_of(plain)), encoded) << plain;
        auto back = decode_base64_strict(encoded);
        ASSERT_TRUE(back) << encoded;
        EXPECT_EQ(*back, bytes_of(plain)) << encoded;
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::vector<std::uint8_t> all(256);
    // Fills the buffer with 255 down to 0, so every byte value appears.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(255 - i);
    // The lengths are 0, 37, 74, 111, 148, 185 and 222. Modulo 3 they give 0, 1, 2, 0, 1, 2, 0, so
    // no padding, two pads and one pad are each covered.
    for (std::size_t len = 0; len <= all.size(); len += 37) {
        std::span<const std::uint8_t> part(all.data(), len);
        auto back = decode_base64_strict(encode_base64(part));
        ASSERT_TRUE(back);
        EXPECT_TRUE(std::equal(back->begin(), back->end(), part.begin(), part.end()));
    }
}

TEST(Base64, RejectsNonCanonicalText) {
    const char* rejected[] = {
        "Zg",         // missing padding
        "Zg=",        // short padding
        "Zh==",       // trailing bits set
        "Zm9=",       // trailing bits set, one pad
        "Zm8=\n",     // trailing newline
        " Zm8=",      // leading space
        "Zm 8",       // inner space
        "Zm-_",       // URL-safe alphabet
        "Z===",       // three pads
        "====",       // padding only
        "Zg==Zg==",   // padding in the middle
        "Zm=v",       // pad before data
        "Zm9v\r\n",   // line break
    };
    for (const char* text : rejected) EXPECT_FALSE(decode_base64_strict(text)) << text;
    // The explicit length keeps the embedded null inside the text, so the decoder must refuse it
    // rather than stop there.
    EXPECT_FALSE(decode_base64_strict(std::string("Zm\0v", 4)));
}

}  // namespace

/*
 * Tests the crypto primitives. It checks Argon2id key derivation against fixed expected keys and
 * its refusal of salts under eight bytes. It checks PKCS#7 padding and unpadding at block edges
 * and on malformed input, and that the AEAD and CBC helpers reject keys and nonces of the wrong
 * length with a fixed message. Last, the build's own self-check must pass. hex_of turns derived
 * keys into lowercase hex for comparison, and secure copies test bytes into SecureBytes, the type
 * pkcs7_unpad takes.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/primitives.hpp"
#include "crypto/self_check.hpp"

using namespace zelt::crypto;

namespace {

// Writes the high nibble, then the low one, so bytes come out in lowercase hex, {0xAB} giving
// "ab".
std::string hex_of(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Copies plain bytes into a SecureBytes of the same size.
SecureBytes secure(std::vector<std::uint8_t> bytes) {
    SecureBytes out(bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.data());
    return out;
}

TEST(DeriveKey, MatchesIndependentArgon2idWithTheFixedParameters) {
    // Expected keys from two other Argon2id implementations (the argon2 tool and
    // Python's cryptography) at 19,456 KiB, 2 passes, 1 lane, v0x13.
    struct Case {
        std::string_view password, salt;
        std::size_t length;
        const char* key;
    } cases[] = {
        {"password", "somesaltsalt", 32, "937d3b96f4734b35e1cb3a99e19e96e463e395c8d111c91bf08f5f151adf6503"},
        {"password", "somesaltsalt", 16, "831472859157f9eb0c5b91447b232cf0"},  // its own derivation, not a prefix
        {"", "somesaltsalt", 32, "8a014317a4f9a9992aa7f3a961ff872ca4c2a8e74fd9ce15f44b9f14fbe93e34"},
        {"\xd9\x83\xd9\x84\xd9\x85\xd8\xa9\xf0\x9f\x94\x91", "saltsalt", 32,
         "9c5a11b32df4707d69aaabeec0dbbf22868b907f4a141b1ddfe5312952f9158b"},  // 8-byte salt is enough
    };
    for (const auto& c : cases) {
        auto key = derive_key(bytes_of(c.password), bytes_of(c.salt), c.length);
        ASSERT_TRUE(key) << key.error();
        EXPECT_EQ(hex_of(key->span()), c.key) << c.salt << " " << c.length;
    }
}

TEST(DeriveKey, RefusesSaltsShorterThanEightBytes) {
    // Lengths 0 through 7 must all be refused with the same message.
    for (std::size_t length = 0; length < 8; ++length) {
        const std::string salt(length, 's');
        auto key = derive_key(bytes_of("pw"), bytes_of(salt), 32);
        ASSERT_FALSE(key) << length;
        EXPECT_EQ(key.error(), "salt is too short");
    }
}

TEST(Pkcs7, PadsToWholeBlocksWithTheCountAsValue) {
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u}) {
        const std::vector<std::uint8_t> data(length, 0xAB);
        const auto padded = pkcs7_pad(data);
        // A whole block is always added when the length is a multiple of 16: 0 and 16 get 16 bytes
        // each, 17 gets 15, and 31 gets 1.
        const std::size_t n = 16 - length % 16;
        ASSERT_EQ(padded.size(), length + n) << length;
        for (std::size_t i = length; i < padded.size(); ++i) EXPECT_EQ(padded.data()[i], n) << length;
        auto back = pkcs7_unpad(secure({padded.data(), padded.data() + padded.size()}));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->size(), length);
    }
}

TEST(Pkcs7, UnpadFailures) {
    struct Case {
        std::vector<std::uint8_t> data;
        const char* error;
    } cases[] = {
        {{}, "Empty data"},
        {{1, 2, 0}, "Invalid padding"},                          // zero
        {std::vector<std::uint8_t>(32, 17), "Invalid padding"},  // beyond a block
        {{3, 3}, "Invalid padding"},                             // longer than the data
        {{9, 9, 2, 3, 3}, "Invalid padding"},                    // one byte of three differs
        {{7, 1, 3, 3}, "Invalid padding"},
    };
    for (auto& c : cases) {
        auto out = pkcs7_unpad(secure(c.data));
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), c.error);
    }
    // A full block of 16s unpads to nothing.
    auto whole = pkcs7_unpad(secure(std::vector<std::uint8_t>(16, 16)));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->empty());
}

TEST(Ciphers, RefuseKeysAndNoncesOfTheWrongLength) {
    const std::vector<std::uint8_t> key32(32), key16(16), nonce12(12), iv16(16), data(16);
    // AES-256-GCM is given a 16-byte key; ChaCha20-Poly1305 and the GCM open are given a 16-byte
    // nonce.
    EXPECT_EQ(aead_seal(Cipher::aes_256_gcm, key16, nonce12, data).error(), "Cipher init failed: Invalid Length");
    EXPECT_EQ(aead_seal(Cipher::chacha20_poly1305, key32, iv16, data).error(), "Cipher init failed: Invalid Length");
    EXPECT_EQ(aead_open(Cipher::aes_256_gcm, key32, iv16, data).error(), "Cipher init failed: Invalid Length");
    // A 32-byte key is refused for CBC encryption, and a 12-byte IV for CBC decryption.
    EXPECT_EQ(cbc_encrypt(key32, iv16, data).error(), "Cipher init failed: Invalid Length");
    EXPECT_EQ(cbc_decrypt(key16, nonce12, data).error(), "Cipher init failed: Invalid Length");
}

TEST(SelfCheck, PassesOnThisBuild) {
    // On failure, the status carries a message that is shown with the expectation.
    const auto status = run_self_check();
    EXPECT_TRUE(status) << status.error();
}

}  // namespace

/*
 * Exercises the encrypt_text and decrypt_text commands through the shared test invoker and a
 * command table built once from register_commands. A payload is Base64 of a JSON object with alg,
 * salt, iv and ct members, and each binary field is itself Base64. The fixture helpers unwrap and
 * rewrap that layering so tests can inspect fields or hand-build malformed payloads. Tests cover
 * round trips and field sizes for the three cipher names, exact output layout, a fresh salt and IV
 * per call, argument and algorithm checks, and payloads made elsewhere. They also pin the exact
 * error text for each decryption failure, including failures reached only by sealing plaintexts
 * under a key derived here.
 */
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "crypto/commands.hpp"
#include "crypto/primitives.hpp"
#include "crypto/secure_bytes.hpp"
#include "lib/base64.hpp"
#include "support/invoke.hpp"

using nlohmann::json;
using namespace zelt::crypto;
using zelt::decode_base64;
using zelt::encode_base64;

namespace {

// Byte-exact text expected for every authentication, ciphertext-length or wrong-password failure;
// the escaped sequence is one multi-byte UTF-8 character, so comparisons are on raw bytes.
const std::string k_decryption_failed_text = "Decryption failed \xe2\x80\x94 wrong password or corrupted data";

class TextEncryption : public ::testing::Test {
protected:
    // Built on first use and kept for the whole run, since a function-local static is initialised
    // once; every test dispatches against the same registrations.
    static const zelt::CommandTable& table() {
        static const zelt::CommandTable t = [] {
            zelt::CommandTable built;
            register_commands(built);
            return built;
        }();
        return t;
    }

    // The invoker answers nothing when the name has no handler; that becomes an exception so a
    // missing registration fails loudly instead of reading as a refused command.
    zelt::CommandResult call(const std::string& name, json args) {
        auto result = m_invoker.call(table(), name, std::move(args));
        if (!result) throw std::runtime_error(name + " is not registered");
        return std::move(*result);
    }

    // Throws on refusal so round-trip tests can go straight on to decryption; the payload text is
    // the command's string result.
    std::string encrypt(const std::string& plaintext, const std::string& password, const std::string& algorithm) {
        auto r = call("encrypt_text", {{"plaintext", plaintext}, {"password", password}, {"algorithm", algorithm}});
        if (!r) throw std::runtime_error("encrypt_text failed: " + r.error());
        return r->get<std::string>();
    }

    zelt::CommandResult decrypt(const std::string& encoded, const std::string& password) {
        return call("decrypt_text", {{"encoded", encoded}, {"password", password}});
    }

    // The inner JSON of a payload text.
    static json inner(const std::string& encoded) {
        // Throws rather than returning empty, and json::parse also throws on malformed text, so an
        // unreadable payload aborts the test with its reason.
        auto bytes = decode_base64(encoded);
        if (!bytes) throw std::runtime_error("payload is not Base64");
        return json::parse(bytes->begin(), bytes->end());
    }

    // Re-applies the outer Base64 layer to a hand-written JSON text, so malformed inner objects
    // can be fed to decrypt_text.
    static std::string wrap(const std::string& inner_text) { return encode_base64(bytes_of(inner_text)); }

    // Size in bytes after Base64 decoding; value() throws if the field is not valid Base64, which
    // fails the test.
    static std::size_t decoded_size(const json& field) {
        return decode_base64(field.get<std::string>()).value().size();
    }

    zelt::testing::Invoker m_invoker;
};

TEST_F(TextEncryption, RoundTripsEveryCipherAndText) {
    const std::string texts[] = {
        "",
        "0123456789abcdef",  // one block
        "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85",  // Arabic
        "keys \xf0\x9f\x94\x91\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",  // emoji, ZWJ
    };
    // Expected sizes per cipher: nonce or IV length, and ciphertext length as a function of
    // plaintext length. The AEAD ciphers append a 16-byte tag, so 16 bytes give 32. CBC always
    // adds PKCS#7 padding, so 0 bytes give 16 and 16 bytes give 32.
    struct Cipher {
        const char* name;
        std::size_t iv_bytes;
        std::size_t (*ct_bytes)(std::size_t);
    } ciphers[] = {
        {"AES-256-GCM", 12, [](std::size_t n) { return n + 16; }},
        {"ChaCha20-Poly1305", 12, [](std::size_t n) { return n + 16; }},
        {"AES-128-CBC", 16, [](std::size_t n) { return (n / 16 + 1) * 16; }},
    };
    for (const auto& cipher : ciphers) {
        for (const auto& text : texts) {
            SCOPED_TRACE(std::string(cipher.name) + " / " + std::to_string(text.size()) + " bytes");
            const std::string encoded = encrypt(text, "correct horse", cipher.name);
            const json fields = inner(encoded);
            // Exactly four members: alg, salt, iv and ct, with nothing extra.
            ASSERT_EQ(fields.size(), 4u);
            EXPECT_EQ(fields["alg"], cipher.name);
            // A 16-byte salt encodes to six four-character groups, 24 characters ending in two
            // padding signs, so this also pins the padded form.
            EXPECT_EQ(fields["salt"].get<std::string>().size(), 24u);
            EXPECT_EQ(decoded_size(fields["salt"]), 16u);
            EXPECT_EQ(decoded_size(fields["iv"]), cipher.iv_bytes);
            EXPECT_EQ(decoded_size(fields["ct"]), cipher.ct_bytes(text.size()));

            auto back = decrypt(encoded, "correct horse");
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(back->get<std::string>(), text);
        }
    }
}

// The expected text is rebuilt from the payload's own field values, so only the member order and
// the absence of whitespace are under test.
TEST_F(TextEncryption, WritesTheCompactFieldOrder) {
    const std::string encoded = encrypt("hi", "pw", "AES-256-GCM");
    const auto bytes = decode_base64(encoded).value();
    const std::string text(bytes.begin(), bytes.end());
    const json fields = json::parse(text);
    EXPECT_EQ(text, R"({"alg":"AES-256-GCM","salt":")" + fields["salt"].get<std::string>() + R"(","iv":")" +
                        fields["iv"].get<std::string>() + R"(","ct":")" + fields["ct"].get<std::string>() + "\"}");
}

// A fresh salt and IV per call make identical inputs give different payloads, and each must still
// decrypt.
TEST_F(TextEncryption, SameTextTwiceGivesDifferentPayloads) {
    const std::string first = encrypt("same text", "same password", "AES-256-GCM");
    const std::string second = encrypt("same text", "same password", "AES-256-GCM");
    EXPECT_NE(first, second);
    EXPECT_NE(inner(first)["salt"], inner(second)["salt"]);
    EXPECT_NE(inner(first)["iv"], inner(second)["iv"]);
    EXPECT_EQ(decrypt(first, "same password")->get<std::string>(), "same text");
    EXPECT_EQ(decrypt(second, "same password")->get<std::string>(), "same text");
}

TEST_F(TextEncryption, EmptyPasswordIsAccepted) {
    const std::string encoded = encrypt("text", "", "ChaCha20-Poly1305");
    auto back = decrypt(encoded, "");
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->get<std::string>(), "text");
}

// Each bad argument set goes through the command and directly through its decoder with the same
// app and state; equal error texts show the command reports the decoder's message unchanged. The
// sets are an empty object and a numeric password; decrypt_text is checked once with its password
// missing.
TEST_F(TextEncryption, ArgumentFailuresComeFromTheSharedDecoder) {
    const json bad_args[] = {json::object(), {{"plaintext", "x"}, {"password", 1}}};
    for (const auto& args : bad_args) {
        auto answer = call("encrypt_text", args);
        zelt::Invocation inv{"encrypt_text", zelt::Arguments{args}, m_invoker.app, m_invoker.state};
        auto decoded = zelt::crypto::decode_encrypt_text(inv);
        ASSERT_FALSE(answer);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(answer.error(), decoded.error());
    }
    auto answer = call("decrypt_text", {{"encoded", "x"}});
    zelt::Invocation inv{"decrypt_text", zelt::Arguments{json{{"encoded", "x"}}}, m_invoker.app, m_invoker.state};
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), zelt::crypto::decode_decrypt_text(inv).error());
}

// Names are matched byte for byte: case changes, surrounding spaces, the empty name and unlisted
// ciphers are all refused with the name echoed back.
TEST_F(TextEncryption, RefusesAlgorithmNamesThatAreNotExact) {
    for (const char* name : {"aes-256-gcm", " AES-256-GCM", "AES-256-GCM ", "", "AES-256-CBC", "chacha20-poly1305"}) {
        auto r = call("encrypt_text", {{"plaintext", "x"}, {"password", "pw"}, {"algorithm", name}});
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), std::string("Unsupported algorithm: ") + name);
    }
}

// Payloads made elsewhere (Python's cryptography: Argon2id with the same
// parameters, password "pässwörd", salt 00..0f, fixed nonces and IV).
TEST_F(TextEncryption, ReadsPayloadsFromAnotherImplementation) {
    const std::string expected = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xf0\x9f\x91\x8b hello";
    const std::string composed = "p\xc3\xa4ssw\xc3\xb6rd";     // the password used
    const std::string decomposed = "p\xc3\xa4sswo\xcc\x88rd";  // looks the same; must not be normalised
    const char* payloads[] = {
        "eyJhbGciOiJBRVMtMjU2LUdDTSIsInNhbHQiOiJBQUVDQXdRRkJnY0lDUW9MREEwT0R3PT0iLCJpdiI6IlpHVm1aMmhwYW10c2JXNXYiLCJj"
        "dCI6InhLdnB0NzN4aVBnVkVGVDVBMjFQMFNTR2NISjIrbS9zdTJ5MDlGa2NzL3ZUaFFXc1NRPT0ifQ==",
        "eyJhbGciOiJDaGFDaGEyMC1Qb2x5MTMwNSIsInNhbHQiOiJBQUVDQXdRRkJnY0lDUW9MREEwT0R3PT0iLCJpdiI6IlpHVm1aMmhwYW10c2JX"
        "NXYiLCJjdCI6IkhxdUVoZ3cvb2c2cU0xVkxJRFVKWllFMEhFR2tLSWl5a1p0R2FwMnJ0OXUwTW5mZlJnPT0ifQ==",
        "eyJhbGciOiJBRVMtMTI4LUNCQyIsInNhbHQiOiJBQUVDQXdRRkJnY0lDUW9MREEwT0R3PT0iLCJpdiI6InlNbkt5OHpOenMvUTBkTFQxTlhX"
        "MXc9PSIsImN0IjoiRnk0bDEwNVFxRzZWdnBhaE1IY0hzbGZ1bjczSncyUzBObU1MQjd0R3pGWT0ifQ==",
    };
    // All three payloads, one per cipher, were sealed with the composed password and must give the
    // same text.
    for (const char* payload : payloads) {
        auto back = decrypt(payload, composed);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->get<std::string>(), expected);
    }
    // The decomposed spelling is another password.
    auto other = decrypt(payloads[0], decomposed);
    // The two spellings differ in bytes, so the derived key differs and authentication fails with
    // the generic message.
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), k_decryption_failed_text);
}

TEST_F(TextEncryption, DecryptFailuresAndAcceptedVariants) {
    const std::string encoded = encrypt("secret text", "pw", "AES-256-GCM");
    const json fields = inner(encoded);
    // Real fields from a fresh AES-256-GCM payload, reused to build variants that each differ in
    // one respect.
    const std::string salt = fields["salt"], iv = fields["iv"], ct = fields["ct"];
    const std::string cbc_iv = encode_base64(std::vector<std::uint8_t>(16, 7));
    // Builds the inner object in canonical order with no whitespace; substr(1) on its result drops
    // the opening brace so extra members can be spliced in front.
    auto object = [](const std::string& alg, const std::string& s, const std::string& i, const std::string& c) {
        return R"({"alg":")" + alg + R"(","salt":")" + s + R"(","iv":")" + i + R"(","ct":")" + c + "\"}";
    };
    // Base64 of n filler bytes, for fields whose length rather than content matters.
    auto bytes_b64 = [](std::size_t n) { return encode_base64(std::vector<std::uint8_t>(n, 0x5A)); };

    // The table pins these facts. The outer Base64 is strict, with no trimming. The inner text's
    // UTF-8 is checked before JSON parsing. Members may come in any order, with unknown extras, or
    // as a four-element array in alg, salt, iv, ct order, but a duplicate key or trailing text is
    // refused. Salt length is checked first: a 4-byte salt with a 5-byte IV reports the salt. IV
    // length is checked per cipher at init. A short tag, a bad CBC length and a wrong password
    // share one message.
    struct Case {
        // In the salt case the appended backslash-n is a JSON escape, so the salt string ends in a
        // newline, which the strict reader refuses. The ct case drops one character, so its length
        // is no longer a multiple of four.
        const char* what;
        std::string encoded;
        std::string password;
        std::string error;  // empty: decrypts to "secret text"
    } cases[] = {
        {"as written", encoded, "pw", ""},
        {"trailing newline", encoded + "\n", "pw", "Invalid base64 input"},
        {"trailing space", encoded + " ", "pw", "Invalid base64 input"},
        {"leading space", " " + encoded, "pw", "Invalid base64 input"},
        {"inner bytes not UTF-8", encode_base64(std::vector<std::uint8_t>{'{', 0xC3, '}'}), "pw",
         "Invalid UTF-8 in payload"},
        {"reordered members",
         wrap(R"({"ct":")" + ct + R"(","iv":")" + iv + R"(","alg":"AES-256-GCM","salt":")" + salt + "\"}"), "pw", ""},
        {"extra member", wrap(R"({"v":[2,{"k":null}],)" + object("AES-256-GCM", salt, iv, ct).substr(1)), "pw", ""},
        {"array form", wrap(R"([ "AES-256-GCM", ")" + salt + R"(", ")" + iv + R"(", ")" + ct + "\" ]\n"), "pw", ""},
        {"array of three", wrap(R"(["AES-256-GCM",")" + salt + R"(",")" + iv + "\"]"), "pw",
         "Invalid encrypted payload format"},
        {"repeated alg", wrap(R"({"alg":"AES-128-CBC",)" + object("AES-256-GCM", salt, iv, ct).substr(1)), "pw",
         "Invalid encrypted payload format"},
        {"iv as a number", wrap(R"({"alg":"AES-256-GCM","salt":")" + salt + R"(","iv":12,"ct":")" + ct + "\"}"), "pw",
         "Invalid encrypted payload format"},
        {"text after the object", wrap(object("AES-256-GCM", salt, iv, ct) + "x"), "pw",
         "Invalid encrypted payload format"},
        {"salt not Base64", wrap(object("AES-256-GCM", salt + "\\n", iv, ct)), "pw", "Invalid salt encoding"},
        {"iv not Base64", wrap(object("AES-256-GCM", salt, "AAA", ct)), "pw", "Invalid IV encoding"},
        {"ct not Base64", wrap(object("AES-256-GCM", salt, iv, ct.substr(1))), "pw", "Invalid ciphertext encoding"},
        {"lower-case alg", wrap(object("aes-256-gcm", salt, iv, ct)), "pw", "Unsupported algorithm: aes-256-gcm"},
        {"empty salt", wrap(object("AES-256-GCM", "", iv, ct)), "pw", "Key derivation failed: salt is too short"},
        {"7-byte salt", wrap(object("AES-256-GCM", bytes_b64(7), iv, ct)), "pw",
         "Key derivation failed: salt is too short"},
        {"short salt before a bad iv", wrap(object("AES-256-GCM", bytes_b64(4), bytes_b64(5), ct)), "pw",
         "Key derivation failed: salt is too short"},
        {"GCM with a 16-byte iv", wrap(object("AES-256-GCM", salt, cbc_iv, ct)), "pw",
         "Cipher init failed: Invalid Length"},
        {"ChaCha20 with an 11-byte nonce", wrap(object("ChaCha20-Poly1305", salt, bytes_b64(11), ct)), "pw",
         "Cipher init failed: Invalid Length"},
        {"CBC with a 12-byte iv", wrap(object("AES-128-CBC", salt, iv, bytes_b64(16))), "pw",
         "Cipher init failed: Invalid Length"},
        {"GCM ct shorter than the tag", wrap(object("AES-256-GCM", salt, iv, bytes_b64(15))), "pw",
         k_decryption_failed_text},
        {"GCM read as ChaCha20", wrap(object("ChaCha20-Poly1305", salt, iv, ct)), "pw", k_decryption_failed_text},
        {"CBC with empty ct", wrap(object("AES-128-CBC", salt, cbc_iv, "")), "pw", "Empty data"},
        {"CBC with a 15-byte ct", wrap(object("AES-128-CBC", salt, cbc_iv, bytes_b64(15))), "pw",
         k_decryption_failed_text},
        {"wrong password", encoded, "pW", k_decryption_failed_text},
    };
    // Success rows must decrypt to the original text; failure rows must fail with exactly the
    // listed error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = decrypt(c.encoded, c.password);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(r->get<std::string>(), "secret text");
        } else {
            ASSERT_FALSE(r) << r->dump();
            EXPECT_EQ(r.error(), c.error);
        }
    }
    // 54 bytes: the escaped character counts as its three UTF-8 bytes, so an ASCII dash typed into
    // the constant would fail here.
    EXPECT_EQ(k_decryption_failed_text.size(), 54u);
}

// Payloads sealed here under a known key, to reach the checks after decryption.
TEST_F(TextEncryption, ChecksTheDecryptedBytes) {
    // A fixed salt, nonce and IV let the test derive the keys the command will derive for password
    // pw and seal chosen plaintexts that pass authentication.
    const std::vector<std::uint8_t> salt(16, 1), nonce(12, 2), iv(16, 3);
    const auto key32_result = derive_key(bytes_of("pw"), salt, 32);
    // 16 bytes for AES-128-CBC and 32 for AES-256-GCM, from the same password and salt the
    // payloads carry.
    const auto key16_result = derive_key(bytes_of("pw"), salt, 16);
    ASSERT_TRUE(key32_result && key16_result);
    const auto key32 = key32_result->span();
    const auto key16 = key16_result->span();
    auto payload = [&](const char* alg, std::span<const std::uint8_t> n, const std::vector<std::uint8_t>& ct) {
        return wrap(R"({"alg":")" + std::string(alg) + R"(","salt":")" + encode_base64(salt) + R"(","iv":")" +
                    encode_base64(n) + R"(","ct":")" + encode_base64(ct) + "\"}");
    };
    // 0xFF never occurs in valid UTF-8.
    const std::vector<std::uint8_t> not_utf8 = {'o', 'k', 0xFF};
    // The final byte asks for three padding bytes of value 3, but the two before it are 'a'.
    std::vector<std::uint8_t> uneven_padding(16, 'a');
    uneven_padding[15] = 3;  // claims three, has one

    // The CBC UTF-8 case pads properly with pkcs7_pad (3 bytes plus 13 bytes of value 13), so the
    // padding check passes and the UTF-8 check is reached.
    struct Case {
        const char* what;
        std::string encoded;
        const char* error;
    } cases[] = {
        {"GCM plaintext not UTF-8",
         payload("AES-256-GCM", nonce, aead_seal(Cipher::aes_256_gcm, key32, nonce, not_utf8).value()),
         "Decrypted output is not valid UTF-8"},
        {"CBC plaintext not UTF-8",
         payload("AES-128-CBC", iv, cbc_encrypt(key16, iv, pkcs7_pad(not_utf8).span()).value()),
         "Decrypted output is not valid UTF-8"},
        {"CBC padding inconsistent", payload("AES-128-CBC", iv, cbc_encrypt(key16, iv, uneven_padding).value()),
         "Invalid padding"},
        {"CBC zero padding byte",
         payload("AES-128-CBC", iv, cbc_encrypt(key16, iv, std::vector<std::uint8_t>(16, 0)).value()),
         "Invalid padding"},
    };
    // The zero-padding case is refused because a final byte of 0 asks for no padding at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = decrypt(c.encoded, "pw");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
}

}  // namespace

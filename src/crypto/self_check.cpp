/*
 * Runs fixed known-answer tests through the same entry points text encryption uses, plus SHA-256
 * and a direct Argon2id call. The checks run in table order and stop at the first mismatch, which
 * becomes a failed Status naming that check. self_check_once keeps the outcome in a function-local
 * static, so the checks run once per process and a failure stays cached for every later call.
 */
#include "crypto/self_check.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include <argon2.h>
#include <openssl/evp.h>

#include "crypto/primitives.hpp"

namespace zelt::crypto {
namespace {

// Expects lowercase hex, which every literal below uses. An odd trailing character is dropped,
// since the output holds text.size() / 2 bytes.
std::vector<std::uint8_t> hex(std::string_view text) {
    auto nibble = [](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
        return static_cast<std::uint8_t>(c - 'a' + 10);
    };
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>((nibble(text[2 * i]) << 4) | nibble(text[2 * i + 1]));
    return out;
}

// The four-iterator form compares lengths too, so a result with extra or missing bytes fails even
// when its prefix matches.
template <class A, class B>
bool same(const A& a, const B& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// FIPS 180-2, "abc".
bool sha256_ok() {
    const std::string_view message = "abc";
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    // The call must succeed and the reported digest length must be 32 before the bytes are
    // compared.
    if (EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return false;
    return length == digest.size() &&
           same(digest, hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// AES-256-GCM with an all-zero key, nonce and block (GCM test case 14); sealed and opened.
bool aes_gcm_ok() {
    // The expected 32 bytes are the 16-byte ciphertext followed by the 16-byte tag, matching
    // aead_seal's layout. Opening it again exercises tag verification on the way back.
    const auto key = hex(std::string(64, '0'));
    const auto nonce = hex(std::string(24, '0'));
    const auto plaintext = hex(std::string(32, '0'));
    const auto expected = hex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
    auto sealed = aead_seal(Cipher::aes_256_gcm, key, nonce, plaintext);
    if (!sealed || !same(*sealed, expected)) return false;
    auto opened = aead_open(Cipher::aes_256_gcm, key, nonce, *sealed);
    return opened && same(opened->span(), plaintext);
}

// RFC 8439, section 2.8.2.
bool chacha20_poly1305_ok() {
    const std::string_view text =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
        "would be it.";
    const std::vector<std::uint8_t> plaintext(text.begin(), text.end());
    // The AAD goes into both seal and open, so the tag check covers it; the expected output is the
    // ciphertext with the tag appended.
    const auto key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const auto nonce = hex("070000004041424344454647");
    const auto aad = hex("50515253c0c1c2c3c4c5c6c7");
    const auto expected = hex(
        "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e06"
        "0b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d265"
        "86cec64b61161ae10b594f09e26a7e902ecbd0600691");
    auto sealed = aead_seal(Cipher::chacha20_poly1305, key, nonce, plaintext, aad);
    if (!sealed || !same(*sealed, expected)) return false;
    auto opened = aead_open(Cipher::chacha20_poly1305, key, nonce, *sealed, aad);
    return opened && same(opened->span(), plaintext);
}

// NIST SP 800-38A, F.2.1, first block.
bool aes_cbc_ok() {
    // A single 16-byte block needs no padding, which fits cbc_encrypt's whole-block rule.
    const auto key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    const auto iv = hex("000102030405060708090a0b0c0d0e0f");
    const auto plaintext = hex("6bc1bee22e409f96e93d7e117393172a");
    const auto expected = hex("7649abac8119b246cee98e9b12e9197d");
    auto encrypted = cbc_encrypt(key, iv, plaintext);
    if (!encrypted || !same(*encrypted, expected)) return false;
    auto decrypted = cbc_decrypt(key, iv, *encrypted);
    return decrypted && same(decrypted->span(), plaintext);
}

// RFC 9106, section 5.3 (Argon2id v0x13 with secret and associated data).
bool argon2id_ok() {
    // Calls argon2_ctx directly because derive_key has no secret or associated-data inputs and
    // fixes its own costs. This still exercises the same library routine and Argon2id variant.
    std::vector<std::uint8_t> password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04);
    std::array<std::uint8_t, 32> tag{};
    argon2_context ctx{};
    ctx.out = tag.data();
    ctx.outlen = tag.size();
    ctx.pwd = password.data();
    ctx.pwdlen = static_cast<std::uint32_t>(password.size());
    ctx.salt = salt.data();
    ctx.saltlen = static_cast<std::uint32_t>(salt.size());
    ctx.secret = secret.data();
    ctx.secretlen = static_cast<std::uint32_t>(secret.size());
    ctx.ad = ad.data();
    ctx.adlen = static_cast<std::uint32_t>(ad.size());
    ctx.t_cost = 3;
    ctx.m_cost = 32;
    ctx.lanes = 4;
    ctx.threads = 1;
    ctx.version = ARGON2_VERSION_13;
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    return argon2_ctx(&ctx, Argon2_id) == ARGON2_OK &&
           same(tag, hex("0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659"));
}

}  // namespace

// The order of the table decides which failure is reported when several checks would fail.
Status run_self_check() {
    struct Check {
        const char* name;
        bool (*run)();
    };
    static constexpr Check checks[] = {
        {"SHA-256", sha256_ok},      {"AES-256-GCM", aes_gcm_ok}, {"ChaCha20-Poly1305", chacha20_poly1305_ok},
        {"AES-128-CBC", aes_cbc_ok}, {"Argon2id", argon2id_ok},
    };
    for (const auto& check : checks) {
        if (!check.run()) return fail(std::string("Cryptographic self-check failed: ") + check.name);
    }
    return ok_status();
}

const Status& self_check_once() {
    // Initialized on the first call, and C++ runs this initialization once even with concurrent
    // first callers. The returned reference stays valid for the rest of the program.
    static const Status outcome = run_self_check();
    return outcome;
}

}  // namespace zelt::crypto

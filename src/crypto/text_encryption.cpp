/*
 * Encrypts and decrypts text by chaining the primitives. Each direction runs the self-check,
 * derives an Argon2id key from the password and salt, then uses AEAD or padded CBC. The salt,
 * nonce and ciphertext travel as Base64 fields of a payload text. The algorithm named at
 * encryption is stored in that payload, and decryption reads the cipher back from it.
 */
#include "crypto/text_encryption.hpp"

#include <array>

#include "crypto/payload.hpp"
#include "crypto/primitives.hpp"
#include "crypto/secure_bytes.hpp"
#include "crypto/self_check.hpp"
#include "lib/base64.hpp"
#include "lib/utf8.hpp"

namespace zelt::crypto {

Result<std::string> encrypt_text(std::string_view plaintext, std::string_view password, std::string_view algorithm) {
    // Both directions refuse to run while the cached self-check is a failure.
    if (const auto& check = self_check_once(); !check) return fail(check.error());

    std::array<std::uint8_t, k_salt_length> salt{};
    if (!random_bytes(salt)) return fail("Random generation failed");

    const auto cipher = select_cipher(algorithm);
    if (!cipher) return fail("Unsupported algorithm: " + std::string(algorithm));

    auto key = derive_key(bytes_of(password), salt, key_length(*cipher));
    if (!key) return fail("Key derivation failed: " + key.error());

    std::vector<std::uint8_t> nonce(nonce_length(*cipher));
    if (!random_bytes(nonce)) return fail("Random generation failed");

    // Starts as a failure placeholder, which one of the two branches below always replaces.
    Result<std::vector<std::uint8_t>> sealed = fail("");
    if (*cipher == Cipher::aes_128_cbc) {
        // CBC needs whole blocks, so the plaintext is padded first; padded is SecureBytes and is
        // wiped once encryption is done.
        const SecureBytes padded = pkcs7_pad(bytes_of(plaintext));
        sealed = cbc_encrypt(key->span(), nonce, padded.span());
    } else {
        sealed = aead_seal(*cipher, key->span(), nonce, bytes_of(plaintext));
    }
    if (!sealed) return std::move(sealed).take_error();

    // The algorithm text is stored as given, which select_cipher has just matched exactly.
    return write_payload_text(
        EncryptedPayload{std::string(algorithm), encode_base64(salt), encode_base64(nonce), encode_base64(*sealed)});
}

Result<std::string> decrypt_text(std::string_view encoded, std::string_view password) {
    if (const auto& check = self_check_once(); !check) return fail(check.error());

    auto payload = read_payload_text(encoded);
    if (!payload) return std::move(payload).take_error();

    const auto cipher = select_cipher(payload->alg);
    if (!cipher) return fail("Unsupported algorithm: " + payload->alg);

    // The key length follows the payload's cipher and the salt comes from the payload, so the same
    // password reproduces the encryption key.
    auto key = derive_key(bytes_of(password), payload->salt, key_length(*cipher));
    if (!key) return fail("Key derivation failed: " + key.error());

    Result<SecureBytes> plain = *cipher == Cipher::aes_128_cbc
                                    ? cbc_decrypt(key->span(), payload->iv, payload->ct)
                                    : aead_open(*cipher, key->span(), payload->iv, payload->ct);
    if (!plain) return std::move(plain).take_error();
    // Padding is removed only for CBC, and its "Empty data" or "Invalid padding" text is passed
    // through unchanged.
    if (*cipher == Cipher::aes_128_cbc) {
        plain = pkcs7_unpad(std::move(*plain));
        if (!plain) return std::move(plain).take_error();
    }

    // Checked last, on the unpadded plaintext, so only well-formed UTF-8 becomes the returned
    // string.
    if (!is_valid_utf8(plain->span())) return fail("Decrypted output is not valid UTF-8");
    return std::string(reinterpret_cast<const char*>(plain->data()), plain->size());
}

}  // namespace zelt::crypto

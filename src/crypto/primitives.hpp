#pragma once
// The building blocks of text encryption: key derivation, padding, the three
// ciphers and random bytes. Secrets live in SecureBytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "crypto/secure_bytes.hpp"
#include "lib/result.hpp"

namespace zelt::crypto {

enum class Cipher { aes_256_gcm, chacha20_poly1305, aes_128_cbc };

// Exact, case-sensitive names, tried in the order above.
std::optional<Cipher> select_cipher(std::string_view name) noexcept;
std::size_t key_length(Cipher cipher) noexcept;    // 32, 32, 16
std::size_t nonce_length(Cipher cipher) noexcept;  // 12, 12, 16

constexpr std::size_t k_salt_length = 16;
constexpr std::size_t k_tag_length = 16;
constexpr std::size_t k_block_size = 16;

// Argon2id v0x13, 19,456 KiB, 2 passes, 1 lane, tag length = key_length.
// Errors are the reason text alone.
Result<SecureBytes> derive_key(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                               std::size_t key_length);

SecureBytes pkcs7_pad(std::span<const std::uint8_t> data, std::size_t block_size = k_block_size);
// "Empty data" or "Invalid padding".
Result<SecureBytes> pkcs7_unpad(SecureBytes data);

// Fills the buffer from the system's random source; false when it fails.
bool random_bytes(std::span<std::uint8_t> out) noexcept;

// Cipher failures come worded for the caller: "Cipher init failed: Invalid
// Length" for a wrong key or nonce size, "Encryption failed: <reason>", and
// one text for every failed decryption.
extern const char* const k_decryption_failed;

// AES-256-GCM or ChaCha20-Poly1305: ciphertext with the tag appended.
Result<std::vector<std::uint8_t>> aead_seal(Cipher cipher, std::span<const std::uint8_t> key,
                                            std::span<const std::uint8_t> nonce,
                                            std::span<const std::uint8_t> plaintext,
                                            std::span<const std::uint8_t> aad = {});
Result<SecureBytes> aead_open(Cipher cipher, std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                              std::span<const std::uint8_t> sealed, std::span<const std::uint8_t> aad = {});

// AES-128-CBC over whole blocks, without padding of its own.
Result<std::vector<std::uint8_t>> cbc_encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                              std::span<const std::uint8_t> blocks);
Result<SecureBytes> cbc_decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                std::span<const std::uint8_t> blocks);

}  // namespace zelt::crypto

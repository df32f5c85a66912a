/*
 * Wraps OpenSSL ciphers and Argon2id behind span-based functions that report failures as Result
 * texts. Each cipher call checks key and nonce sizes, clears the OpenSSL error queue, and builds a
 * context through start. It then feeds the data through update_in_chunks and finalizes. Encryption
 * failures carry the OpenSSL reason, while every decryption failure collapses to
 * k_decryption_failed. CBC runs with OpenSSL padding off, so callers pair cbc_encrypt with
 * pkcs7_pad and cbc_decrypt with pkcs7_unpad; decrypted output and derived keys live in
 * SecureBytes.
 */
#include "crypto/primitives.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include <argon2.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zelt::crypto {

// Used by aead_open and cbc_decrypt for every failure after context setup, whether it is a short
// input, a bad tag, a partial block or a failed final call.
const char* const k_decryption_failed = "Decryption failed \u2014 wrong password or corrupted data";

namespace {

// Cost parameters for derive_key; changing any of them changes every derived key, so payloads
// written earlier would no longer open.
constexpr std::uint32_t k_argon2_memory_kib = 19456;
constexpr std::uint32_t k_argon2_passes = 2;
constexpr std::uint32_t k_argon2_lanes = 1;

// EVP takes int lengths; longer texts go through in pieces.
constexpr std::size_t k_chunk = std::size_t{1} << 30;

// Returned before any OpenSSL call when lengths_fit fails, or when an AEAD entry point is handed
// the CBC cipher.
const char* const k_invalid_length = "Cipher init failed: Invalid Length";

// Deleter that lets CipherCtx free the context on every return path, including the early failures
// inside start.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Maps the enum to OpenSSL cipher objects; the trailing nullptr is reached only for a value
// outside the three enumerators.
const EVP_CIPHER* evp_cipher(Cipher cipher) noexcept {
    switch (cipher) {
        case Cipher::aes_256_gcm: return EVP_aes_256_gcm();
        case Cipher::chacha20_poly1305: return EVP_chacha20_poly1305();
        case Cipher::aes_128_cbc: return EVP_aes_128_cbc();
    }
    return nullptr;
}

// The reason of the newest queued OpenSSL error, and an empty queue afterwards.
std::string openssl_reason() {
    unsigned long code = 0;
    unsigned long last = 0;
    while ((code = ERR_get_error()) != 0) last = code;
    const char* reason = last != 0 ? ERR_reason_error_string(last) : nullptr;
    // ERR_reason_error_string can give null for a code without reason text, which falls back to
    // the same "unknown error" as an empty queue.
    return reason != nullptr ? reason : "unknown error";
}

// Runs EVP_{En,De}cryptUpdate over the input in int-sized pieces.
template <class Update>
bool update_in_chunks(EVP_CIPHER_CTX* ctx, Update update, std::span<const std::uint8_t> in, std::uint8_t* out,
                      std::size_t& written) {
    // written accumulates across pieces, so out must already have room for the whole result. Each
    // piece is at most k_chunk, below INT_MAX, so the int cast holds: 2^30 + 5 input bytes go in
    // as a 2^30 piece, then a 5-byte piece. Empty input makes no call and leaves written at 0.
    written = 0;
    for (std::size_t offset = 0; offset < in.size(); offset += k_chunk) {
        const std::size_t piece = std::min(k_chunk, in.size() - offset);
        int out_len = 0;
        if (update(ctx, out + written, &out_len, in.data() + offset, static_cast<int>(piece)) != 1) return false;
        written += static_cast<std::size_t>(out_len);
    }
    return true;
}

// The first init call sets only the cipher, so an AEAD context can take the nonce length before
// the second call installs the key and nonce. On any failure this returns null with error set to
// the OpenSSL reason.
CipherCtx start(Cipher cipher, bool encrypt, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                std::string& error) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    // Both AEAD ciphers get their IV length set explicitly. CBC instead has OpenSSL padding
    // switched off, so its final call fails on any partial block.
    const bool aead = cipher != Cipher::aes_128_cbc;
    if (!ctx || init(ctx.get(), evp_cipher(cipher), nullptr, nullptr, nullptr) != 1 ||
        (aead && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(iv.size()), nullptr) != 1) ||
        init(ctx.get(), nullptr, nullptr, key.data(), iv.data()) != 1 ||
        (!aead && EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)) {
        error = "Cipher init failed: " + openssl_reason();
        return nullptr;
    }
    return ctx;
}

// Both sizes must match exactly: a 16-byte key and 16-byte IV for AES-128-CBC, and 32 and 12 bytes
// for the other two ciphers.
bool lengths_fit(Cipher cipher, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv) {
    return key.size() == key_length(cipher) && iv.size() == nonce_length(cipher);
}

}  // namespace

std::optional<Cipher> select_cipher(std::string_view name) noexcept {
    if (name == "AES-256-GCM") return Cipher::aes_256_gcm;
    if (name == "ChaCha20-Poly1305") return Cipher::chacha20_poly1305;
    if (name == "AES-128-CBC") return Cipher::aes_128_cbc;
    return std::nullopt;
}

std::size_t key_length(Cipher cipher) noexcept { return cipher == Cipher::aes_128_cbc ? 16 : 32; }

std::size_t nonce_length(Cipher cipher) noexcept { return cipher == Cipher::aes_128_cbc ? 16 : 12; }

// The Argon2 context has 32-bit length fields, and the three checks keep the casts below from
// truncating. The key is written straight into a SecureBytes of the requested length, so on a
// failed run it is wiped when the function returns.
Result<SecureBytes> derive_key(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                               std::size_t length) {
    if (password.size() > UINT32_MAX) return fail("password is too long");
    if (salt.size() > UINT32_MAX) return fail("salt is too long");
    if (length > UINT32_MAX) return fail("output is too long");
    SecureBytes key(length);
    argon2_context ctx{};
    ctx.out = key.data();
    ctx.outlen = static_cast<std::uint32_t>(length);
    // Only written with ARGON2_FLAG_CLEAR_PASSWORD, which is not set.
    ctx.pwd = const_cast<std::uint8_t*>(password.data());
    ctx.pwdlen = static_cast<std::uint32_t>(password.size());
    ctx.salt = const_cast<std::uint8_t*>(salt.data());
    ctx.saltlen = static_cast<std::uint32_t>(salt.size());
    ctx.t_cost = k_argon2_passes;
    ctx.m_cost = k_argon2_memory_kib;
    ctx.lanes = k_argon2_lanes;
    // Threads equal lanes, so the single lane is computed on one thread.
    ctx.threads = k_argon2_lanes;
    ctx.version = ARGON2_VERSION_13;
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    const int rc = argon2_ctx(&ctx, Argon2_id);
    if (rc == ARGON2_OK) return key;
    // A salt rejected as too short gets this file's wording; every other Argon2 code is passed
    // through as the library's message text.
    if (rc == ARGON2_SALT_TOO_SHORT) return fail("salt is too short");
    return fail(argon2_error_message(rc));
}

// Always appends 1 to block_size bytes, each holding the pad count. With block 16, 5 bytes get n =
// 11 and grow to 16, while 16 bytes get a whole extra block (n = 16) and grow to 32. The memcpy is
// skipped for empty input.
SecureBytes pkcs7_pad(std::span<const std::uint8_t> data, std::size_t block_size) {
    const std::size_t n = block_size - data.size() % block_size;
    SecureBytes out(data.size() + n);
    if (!data.empty()) std::memcpy(out.data(), data.data(), data.size());
    std::memset(out.data() + data.size(), static_cast<int>(n), n);
    return out;
}

// Takes the buffer by value and trims it in place, so the plaintext never moves to a second
// allocation. The pad count must be between 1 and k_block_size and no larger than the data. For
// example, a final byte of 3 requires the last three bytes to all be 3, and those three are
// removed.
Result<SecureBytes> pkcs7_unpad(SecureBytes data) {
    if (data.empty()) return fail("Empty data");
    const std::uint8_t p = data.data()[data.size() - 1];
    if (p == 0 || p > k_block_size || p > data.size()) return fail("Invalid padding");
    for (std::size_t i = data.size() - p; i < data.size(); ++i) {
        if (data.data()[i] != p) return fail("Invalid padding");
    }
    data.truncate(data.size() - p);
    return data;
}

// RAND_bytes takes an int count, so longer buffers are refused; an empty buffer succeeds without
// calling it.
bool random_bytes(std::span<std::uint8_t> out) noexcept {
    if (out.size() > INT_MAX) return false;
    return out.empty() || RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

// Output is sized for the ciphertext plus the tag, and GET_TAG writes the tag right after the
// bytes the update and final calls reported. AAD goes in first, through an update with a null
// output buffer.
Result<std::vector<std::uint8_t>> aead_seal(Cipher cipher, std::span<const std::uint8_t> key,
                                            std::span<const std::uint8_t> nonce,
                                            std::span<const std::uint8_t> plaintext,
                                            std::span<const std::uint8_t> aad) {
    // CBC is refused here because it has no tag; it goes through cbc_encrypt instead.
    if (cipher == Cipher::aes_128_cbc || !lengths_fit(cipher, key, nonce)) return fail(k_invalid_length);
    // Clears stale errors so that openssl_reason reports only what this call queued.
    ERR_clear_error();
    std::string error;
    CipherCtx ctx = start(cipher, true, key, nonce, error);
    if (!ctx) return fail(std::move(error));
    int ignored = 0;
    // An AAD longer than INT_MAX is refused without calling OpenSSL, but it shares the encryption
    // failure text.
    if (!aad.empty() && (aad.size() > INT_MAX || EVP_EncryptUpdate(ctx.get(), nullptr, &ignored, aad.data(),
                                                                   static_cast<int>(aad.size())) != 1))
        return fail("Encryption failed: " + openssl_reason());
    std::vector<std::uint8_t> out(plaintext.size() + k_tag_length);
    std::size_t written = 0;
    int final_len = 0;
    if (!update_in_chunks(ctx.get(), EVP_EncryptUpdate, plaintext, out.data(), written) ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &final_len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(k_tag_length),
                            out.data() + written + static_cast<std::size_t>(final_len)) != 1)
        return fail("Encryption failed: " + openssl_reason());
    // Trims to the bytes actually produced plus the tag.
    out.resize(written + static_cast<std::size_t>(final_len) + k_tag_length);
    return out;
}

// Splits the last k_tag_length bytes off as the tag and decrypts the rest into a SecureBytes with
// one block of slack. The expected tag is set just before the final call, which is where
// verification happens. The error queue is cleared whether or not this succeeds, so no reason
// leaks into later calls.
Result<SecureBytes> aead_open(Cipher cipher, std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                              std::span<const std::uint8_t> sealed, std::span<const std::uint8_t> aad) {
    if (cipher == Cipher::aes_128_cbc || !lengths_fit(cipher, key, nonce)) return fail(k_invalid_length);
    ERR_clear_error();
    std::string error;
    CipherCtx ctx = start(cipher, false, key, nonce, error);
    if (!ctx) return fail(std::move(error));
    // Checked after start, so a context setup failure is reported as such even when the input is
    // too short.
    if (sealed.size() < k_tag_length) return fail(k_decryption_failed);
    const auto body = sealed.first(sealed.size() - k_tag_length);
    std::uint8_t tag[k_tag_length];
    // The ctrl pointer parameter is non-const, so the tag is copied into a local buffer rather
    // than passed as a pointer into the const span.
    std::memcpy(tag, sealed.data() + body.size(), k_tag_length);
    int ignored = 0;
    SecureBytes out(body.size() + k_block_size);
    std::size_t written = 0;
    int final_len = 0;
    const bool ok =
        (aad.empty() || (aad.size() <= INT_MAX && EVP_DecryptUpdate(ctx.get(), nullptr, &ignored, aad.data(),
                                                                    static_cast<int>(aad.size())) == 1)) &&
        update_in_chunks(ctx.get(), EVP_DecryptUpdate, body, out.data(), written) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(k_tag_length), tag) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &final_len) == 1;
    ERR_clear_error();
    if (!ok) return fail(k_decryption_failed);
    // Cuts off the unused slack, which truncate wipes.
    out.truncate(written + static_cast<std::size_t>(final_len));
    return out;
}

// The input must already be a whole number of 16-byte blocks; with padding off, the final call
// fails otherwise and adds no bytes when it succeeds. The extra block in out is only slack.
Result<std::vector<std::uint8_t>> cbc_encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                              std::span<const std::uint8_t> blocks) {
    if (!lengths_fit(Cipher::aes_128_cbc, key, iv)) return fail(k_invalid_length);
    ERR_clear_error();
    std::string error;
    CipherCtx ctx = start(Cipher::aes_128_cbc, true, key, iv, error);
    if (!ctx) return fail(std::move(error));
    std::vector<std::uint8_t> out(blocks.size() + k_block_size);
    std::size_t written = 0;
    int final_len = 0;
    if (!update_in_chunks(ctx.get(), EVP_EncryptUpdate, blocks, out.data(), written) ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &final_len) != 1)
        return fail("Encryption failed: " + openssl_reason());
    out.resize(written + static_cast<std::size_t>(final_len));
    return out;
}

// Rejects input that is not whole blocks before decrypting. The result still carries the PKCS#7
// padding that pkcs7_unpad removes, and every failure gives the same text as a failed AEAD open.
Result<SecureBytes> cbc_decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                std::span<const std::uint8_t> blocks) {
    if (!lengths_fit(Cipher::aes_128_cbc, key, iv)) return fail(k_invalid_length);
    ERR_clear_error();
    std::string error;
    CipherCtx ctx = start(Cipher::aes_128_cbc, false, key, iv, error);
    if (!ctx) return fail(std::move(error));
    if (blocks.size() % k_block_size != 0) return fail(k_decryption_failed);
    SecureBytes out(blocks.size() + k_block_size);
    std::size_t written = 0;
    int final_len = 0;
    const bool ok = update_in_chunks(ctx.get(), EVP_DecryptUpdate, blocks, out.data(), written) &&
                    EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &final_len) == 1;
    ERR_clear_error();
    if (!ok) return fail(k_decryption_failed);
    out.truncate(written + static_cast<std::size_t>(final_len));
    return out;
}

}  // namespace zelt::crypto

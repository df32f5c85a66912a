/*
 * Registers the two text-encryption commands. Each one reads its named text arguments, hands them
 * to the cipher, and turns either the result or the first error into the command's answer.
 */
#include "crypto/commands.hpp"

#include "crypto/secure_bytes.hpp"
#include "crypto/text_encryption.hpp"

namespace zelt::crypto {

Result<EncryptTextArgs> decode_encrypt_text(const Invocation& inv) {
    auto r = inv.reader();
    // ZELT_TRY returns at the first argument that fails to read, so later arguments are not read.
    ZELT_TRY(plaintext, r.text("plaintext"));
    ZELT_TRY(password, r.text("password"));
    ZELT_TRY(algorithm, r.text("algorithm"));
    return EncryptTextArgs{std::move(*plaintext), std::move(*password), std::move(*algorithm)};
}

Result<DecryptTextArgs> decode_decrypt_text(const Invocation& inv) {
    auto r = inv.reader();
    ZELT_TRY(encoded, r.text("encoded"));
    ZELT_TRY(password, r.text("password"));
    return DecryptTextArgs{std::move(*encoded), std::move(*password)};
}

void register_commands(zelt::CommandTable& table) {
    table.add_sync("encrypt_text", [](const Invocation& inv) -> CommandResult {
        auto args = decode_encrypt_text(inv);
        if (!args) return std::move(args).take_error();
        auto payload = encrypt_text(args->plaintext, args->password, args->algorithm);
        // The secrets are wiped before the result is checked, so they are cleared on failure as
        // well as on success.
        wipe(args->plaintext);
        wipe(args->password);
        if (!payload) return std::move(payload).take_error();
        return nlohmann::json(std::move(*payload));
    });
    table.add_sync("decrypt_text", [](const Invocation& inv) -> CommandResult {
        auto args = decode_decrypt_text(inv);
        if (!args) return std::move(args).take_error();
        auto plaintext = decrypt_text(args->encoded, args->password);
        wipe(args->password);
        if (!plaintext) return std::move(plaintext).take_error();
        return nlohmann::json(std::move(*plaintext));
    });
}

}  // namespace zelt::crypto

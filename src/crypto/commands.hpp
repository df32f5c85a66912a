#pragma once
// encrypt_text and decrypt_text, both synchronous.
#include <string>

#include "lib/commands.hpp"

namespace zelt::crypto {

struct EncryptTextArgs {
    std::string plaintext;
    std::string password;
    std::string algorithm;
};
struct DecryptTextArgs {
    std::string encoded;
    std::string password;
};

// In the commands' argument order: the first argument that fails is the answer.
Result<EncryptTextArgs> decode_encrypt_text(const Invocation& inv);
Result<DecryptTextArgs> decode_decrypt_text(const Invocation& inv);

void register_commands(CommandTable& table);

}  // namespace zelt::crypto

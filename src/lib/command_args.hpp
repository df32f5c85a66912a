/*
 * Declares one plain record per command and the decoder that fills it from an invocation. Each
 * record holds the command's arguments, plus an application handle where the body needs one.
 */
#pragma once
// The arguments of each command, decoded in the command's fixed order: the
// first argument that fails is the answer, later ones are not looked at.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/commands.hpp"

namespace zelt {

struct GreetArgs {
    std::string name;
};
struct EncryptTextArgs {
    std::string plaintext;
    std::string password;
    std::string algorithm;
};
struct DecryptTextArgs {
    std::string encoded;
    std::string password;
};
struct ScanImageMetadataArgs {
    std::string path;
};
struct StripImageMetadataArgs {
    std::string path;
    std::string output_path;
};
struct ScanUrlArgs {
    std::string url;
};
struct ScanFileArgs {
    std::string file_path;
};
struct ChatWithAiArgs {
    nlohmann::json messages;  // an array
    Channel on_chunk;
};
struct SaveDiagramArgs {
    // This is the invocation's own handle, taken as is by decode_save_diagram.
    ApplicationHandle app;
    std::string file_name;
    std::string content_base64;
};
struct WriteToPtyArgs {
    // Filled from shared state when the setup step registered a handle; otherwise it holds the
    // invocation's handle.
    ApplicationHandle state;
    std::string data;
};
struct ResizePtyArgs {
    ApplicationHandle state;
    // Both fields are 16-bit unsigned, so the record cannot hold a negative or wider size.
    std::uint16_t rows;
    std::uint16_t cols;
};

Result<GreetArgs> decode_greet(const Invocation& inv);
Result<EncryptTextArgs> decode_encrypt_text(const Invocation& inv);
Result<DecryptTextArgs> decode_decrypt_text(const Invocation& inv);
Result<ScanImageMetadataArgs> decode_scan_image_metadata(const Invocation& inv);
Result<StripImageMetadataArgs> decode_strip_image_metadata(const Invocation& inv);
Result<ScanUrlArgs> decode_scan_url(const Invocation& inv);
Result<ScanFileArgs> decode_scan_file(const Invocation& inv);
Result<ChatWithAiArgs> decode_chat_with_ai(const Invocation& inv);
Result<SaveDiagramArgs> decode_save_diagram(const Invocation& inv);
// The two pty decoders are the only ones that look in inv.state; every other decoder uses only the
// arguments, plus inv.app for the chat and diagram commands.
Result<WriteToPtyArgs> decode_write_to_pty(const Invocation& inv);
Result<ResizePtyArgs> decode_resize_pty(const Invocation& inv);

}  // namespace zelt

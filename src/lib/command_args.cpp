/*
 * Decodes each command's named arguments into that command's record, reading them in a fixed order
 * through the invocation's reader. This file fixes each argument's wire key and expected text
 * kind; for example, the record field output_path comes from "outputPath". The pty commands also
 * carry an application handle taken from shared state when the setup step registered one.
 */
#include "lib/command_args.hpp"

// Each decoder stops at the first failing argument.
#define ZELT_TRY(var, expr)                                  \
    auto var = (expr);                                       \
    if (!var) return std::move(var).take_error()

namespace zelt {
namespace {

// The shared handle the setup step registered; the running application's own
// handle stands in where no setup step ran (headless tools).
ApplicationHandle shared_handle(const Invocation& inv) {
    // A state that holds no ApplicationHandle falls back to inv.app, just like having no state at
    // all.
    if (inv.state) {
        if (auto h = inv.state->get<ApplicationHandle>()) return *h;
    }
    return inv.app;
}

}  // namespace

Result<GreetArgs> decode_greet(const Invocation& inv) {
    // borrowed_string changes only the type word that a wrong-type failure names.
    ZELT_TRY(name, inv.reader().text("name", TextKind::borrowed_string));
    return GreetArgs{std::move(*name)};
}

Result<EncryptTextArgs> decode_encrypt_text(const Invocation& inv) {
    auto r = inv.reader();
    // The order matters: when plaintext and password are both missing, the answer names plaintext
    // only.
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

Result<ScanImageMetadataArgs> decode_scan_image_metadata(const Invocation& inv) {
    ZELT_TRY(path, inv.reader().text("path", TextKind::borrowed_string));
    return ScanImageMetadataArgs{std::move(*path)};
}

Result<StripImageMetadataArgs> decode_strip_image_metadata(const Invocation& inv) {
    auto r = inv.reader();
    ZELT_TRY(path, r.text("path", TextKind::borrowed_string));
    ZELT_TRY(output, r.text("outputPath", TextKind::borrowed_string));
    return StripImageMetadataArgs{std::move(*path), std::move(*output)};
}

Result<ScanUrlArgs> decode_scan_url(const Invocation& inv) {
    ZELT_TRY(url, inv.reader().text("url"));
    return ScanUrlArgs{std::move(*url)};
}

Result<ScanFileArgs> decode_scan_file(const Invocation& inv) {
    ZELT_TRY(path, inv.reader().text("filePath"));
    return ScanFileArgs{std::move(*path)};
}

Result<ChatWithAiArgs> decode_chat_with_ai(const Invocation& inv) {
    auto r = inv.reader();
    ZELT_TRY(messages, r.sequence("messages"));
    // The channel is read only after messages has succeeded, and it is resolved through the
    // invocation's own application handle.
    ZELT_TRY(channel, r.channel("onChunk", inv.app));
    return ChatWithAiArgs{std::move(*messages), std::move(*channel)};
}

Result<SaveDiagramArgs> decode_save_diagram(const Invocation& inv) {
    auto r = inv.reader();
    ZELT_TRY(file_name, r.text("fileName"));
    ZELT_TRY(content, r.text("contentBase64"));
    // The diagram command takes inv.app directly rather than the shared handle.
    return SaveDiagramArgs{inv.app, std::move(*file_name), std::move(*content)};
}

Result<WriteToPtyArgs> decode_write_to_pty(const Invocation& inv) {
    ZELT_TRY(data, inv.reader().text("data"));
    // The pty commands take the handle the setup step registered, so their bodies reach the state
    // that step built.
    return WriteToPtyArgs{shared_handle(inv), std::move(*data)};
}

Result<ResizePtyArgs> decode_resize_pty(const Invocation& inv) {
    auto r = inv.reader();
    // rows is checked before cols, so a request with both wrong names rows.
    ZELT_TRY(rows, r.u16("rows"));
    ZELT_TRY(cols, r.u16("cols"));
    return ResizePtyArgs{shared_handle(inv), *rows, *cols};
}

}  // namespace zelt

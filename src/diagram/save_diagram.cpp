/*
 * Decodes the base64 content before any dialog opens, so bad input fails without asking the user,
 * then writes the chosen path through replace_file.
 */
#include "diagram/save_diagram.hpp"

#include "lib/base64.hpp"
#include "lib/file_write.hpp"

namespace zelt::diagram {

Result<bool> save_diagram(const SaveDiagramArgs& args) {
    auto bytes = decode_base64(args.content_base64);
    if (!bytes) return fail("base64 decode error: " + bytes.error());

    auto choice = args.app.save_file_dialog(SaveDialogRequest{
        .title = {},
        .default_name = args.file_name,
        .filters = {FileFilter{.name = "SVG Vector Image", .extensions = {"svg"}}},
    });
    if (!choice) return std::move(choice).take_error();
    // No path chosen means the dialog was cancelled: false, not an error.
    if (!choice->has_value()) return false;

    const std::string& path = **choice;
    // Only an absolute path is written.
    if (path.empty() || path.front() != '/') return fail("Could not resolve file path");

    if (auto failure = replace_file(path, *bytes)) return fail("Failed to write file: " + failure->text);
    return true;
}

}  // namespace zelt::diagram

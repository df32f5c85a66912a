/*
 * Registers save_diagram as an async command that decodes fileName and contentBase64 from the
 * invocation and calls save_diagram. It answers with the result as JSON or with the first error,
 * calling respond exactly once on every path.
 */
#include "diagram/commands.hpp"

namespace zelt::diagram {

Result<SaveDiagramArgs> decode_save_diagram(const Invocation& inv) {
    auto r = inv.reader();
    ZELT_TRY(file_name, r.path("fileName"));
    ZELT_TRY(content, r.text("contentBase64"));
    return SaveDiagramArgs{inv.app, std::move(*file_name), std::move(*content)};
}

void register_commands(zelt::CommandTable& table) {
    table.add_async("save_diagram", [](Invocation inv, Responder respond) {
        auto args = decode_save_diagram(inv);
        if (!args) return respond(std::move(args).take_error());
        auto saved = save_diagram(*args);
        if (!saved) return respond(std::move(saved).take_error());
        respond(nlohmann::json(*saved));
    });
}

}  // namespace zelt::diagram

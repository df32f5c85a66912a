#include "diagram/commands.hpp"

#include "diagram/save_diagram.hpp"
#include "lib/command_args.hpp"

namespace zelt::diagram {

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

#include "terminal/commands.hpp"

#include "lib/command_args.hpp"
#include "terminal/pty_slot.hpp"

namespace zelt::terminal {

void register_commands(zelt::CommandTable& table) {
    table.add_sync("write_to_pty", [](const Invocation& inv) -> CommandResult {
        auto args = decode_write_to_pty(inv);
        if (!args) return std::move(args).take_error();
        if (auto written = process_pty_slot().write(args->state, args->data); !written)
            return std::move(written).take_error();
        return nlohmann::json(nullptr);
    });
    table.add_sync("resize_pty", [](const Invocation& inv) -> CommandResult {
        auto args = decode_resize_pty(inv);
        if (!args) return std::move(args).take_error();
        if (auto resized = process_pty_slot().resize(args->rows, args->cols); !resized)
            return std::move(resized).take_error();
        return nlohmann::json(nullptr);
    });
}

}  // namespace zelt::terminal

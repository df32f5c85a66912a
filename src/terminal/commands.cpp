/*
 * Registers write_to_pty and resize_pty. Each decodes its arguments from the invocation's reader
 * and hands them to the process's single PtySlot. It then answers JSON null, or passes a decode or
 * terminal error back unchanged.
 */
#include "terminal/commands.hpp"

#include "terminal/pty_slot.hpp"

namespace zelt::terminal {

Result<WriteToPtyArgs> decode_write_to_pty(const Invocation& inv) {
    ZELT_TRY(data, inv.reader().text("data"));
    return WriteToPtyArgs{shared_application_handle(inv), std::move(*data)};
}

Result<ResizePtyArgs> decode_resize_pty(const Invocation& inv) {
    auto r = inv.reader();
    ZELT_TRY(rows, r.u16("rows"));
    ZELT_TRY(cols, r.u16("cols"));
    return ResizePtyArgs{shared_application_handle(inv), *rows, *cols};
}

void register_commands(zelt::CommandTable& table) {
    table.add_sync("write_to_pty", [](const Invocation& inv) -> CommandResult {
        auto args = decode_write_to_pty(inv);
        if (!args) return std::move(args).take_error();
        // The first write spawns the shell and its reader thread.
        if (auto written = process_pty_slot().write(args->state, args->data); !written)
            return std::move(written).take_error();
        return nlohmann::json(nullptr);
    });
    table.add_sync("resize_pty", [](const Invocation& inv) -> CommandResult {
        auto args = decode_resize_pty(inv);
        if (!args) return std::move(args).take_error();
        // Before any write there is no terminal, so resize succeeds without effect.
        if (auto resized = process_pty_slot().resize(args->rows, args->cols); !resized)
            return std::move(resized).take_error();
        return nlohmann::json(nullptr);
    });
}

}  // namespace zelt::terminal

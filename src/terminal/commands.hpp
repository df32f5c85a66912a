#pragma once
// write_to_pty and resize_pty, both answered on the main thread.
#include <cstdint>
#include <string>

#include "lib/commands.hpp"

namespace zelt::terminal {

struct WriteToPtyArgs {
    ApplicationHandle state;  // the shared handle the setup step registered
    std::string data;
};
struct ResizePtyArgs {
    ApplicationHandle state;
    std::uint16_t rows;
    std::uint16_t cols;
};

Result<WriteToPtyArgs> decode_write_to_pty(const Invocation& inv);
Result<ResizePtyArgs> decode_resize_pty(const Invocation& inv);

void register_commands(CommandTable& table);

}  // namespace zelt::terminal

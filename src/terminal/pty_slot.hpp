#pragma once
// The process's one terminal: created by the first write, then kept until the
// process ends, even after its shell has exited.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lib/application_handle.hpp"
#include "lib/result.hpp"
#include "lib/unique_fd.hpp"
#include "terminal/pseudo_terminal.hpp"

namespace zelt::terminal {

inline constexpr std::uint16_t k_initial_rows = 24;
inline constexpr std::uint16_t k_initial_cols = 80;
inline constexpr std::size_t k_read_chunk = 4096;

// The terminal's input, with a lock of its own.
class PtyWriter {
public:
    explicit PtyWriter(UniqueFd fd) : m_fd(std::move(fd)) {}
    // Writes every byte; the error is the system's text.
    Status write_all(std::string_view data);

private:
    std::mutex m_mutex;
    UniqueFd m_fd;
};

class PtySlot {
public:
    // choose_shell is asked for the program each time a terminal is created.
    explicit PtySlot(std::function<std::string()> choose_shell);
    ~PtySlot();
    PtySlot(const PtySlot&) = delete;
    PtySlot& operator=(const PtySlot&) = delete;

    // Creates the terminal when there is none yet (its output then goes to
    // app as "pty-output" events), and writes data to its input.
    Status write(const ApplicationHandle& app, std::string_view data);
    // Resizes the terminal; nothing to do before it exists.
    Status resize(std::uint16_t rows, std::uint16_t cols);

private:
    // Called with m_mutex held, so two requests never create two terminals.
    Result<std::shared_ptr<PtyWriter>> get_or_init(const ApplicationHandle& app);

    std::function<std::string()> m_choose_shell;
    std::mutex m_mutex;  // taken before any writer's lock
    std::optional<PseudoTerminal> m_terminal;
    std::shared_ptr<PtyWriter> m_writer;
};

// Reads the terminal's output until it ends, emitting each read as one
// "pty-output" text. Failures go to standard error only.
void pty_reader_loop(ApplicationHandle app, UniqueFd reader);

// The slot the commands use; it is never destroyed.
PtySlot& process_pty_slot();

}  // namespace zelt::terminal

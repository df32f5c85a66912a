#pragma once
// A shell running on a Linux pseudo-terminal.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "lib/unique_fd.hpp"

namespace zelt::terminal {

class PseudoTerminal {
public:
    // Opens a terminal of the given size and starts program in it with no
    // arguments, inheriting this process's environment and directory.
    // Errors: "Failed to create PTY: ..." or "Failed to spawn shell: ...".
    static Result<PseudoTerminal> spawn(const std::string& program, std::uint16_t rows, std::uint16_t cols);

    PseudoTerminal(PseudoTerminal&& other) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&&) = delete;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    // Hangs the shell up and reaps it.
    ~PseudoTerminal();

    pid_t pid() const noexcept { return m_pid; }

    // Separate descriptors of the terminal's output and input; each stays
    // usable on its own. Errors are the system's text.
    Result<UniqueFd> clone_reader() const;
    Result<UniqueFd> take_writer() const;

    Status resize(std::uint16_t rows, std::uint16_t cols) const;

private:
    PseudoTerminal(UniqueFd master, pid_t pid) noexcept : m_master(std::move(master)), m_pid(pid) {}

    UniqueFd m_master;
    pid_t m_pid = -1;
};

}  // namespace zelt::terminal

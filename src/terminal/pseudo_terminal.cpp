#include "terminal/pseudo_terminal.hpp"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "lib/os_error.hpp"
#include "lib/private_directory.hpp"

namespace zelt::terminal {
namespace {

// The child keeps only the terminal as its standard streams: any other
// descriptor it inherited (a test runner's pipe, a socket) would otherwise be
// held open for as long as the shell lives.
void close_inherited_descriptors(int keep, int limit) noexcept {
    const auto k = static_cast<unsigned>(keep);
    if ((k <= 3 || ::close_range(3, k - 1, 0) == 0) && ::close_range(k + 1, ~0U, 0) == 0) return;
    for (int fd = 3; fd < limit; ++fd) {
        if (fd != keep) UniqueFd(fd).reset();
    }
}

}  // namespace

Result<PseudoTerminal> PseudoTerminal::spawn(const std::string& program, std::uint16_t rows, std::uint16_t cols) {
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are allowed.
    std::string argv0 = program;
    char* argv[] = {argv0.data(), nullptr};
    struct rlimit limit {};
    int max_fd = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                     ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536))
                     : 65536;

    // Tells the parent why exec failed; closes by itself when exec succeeds.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return fail("Failed to spawn shell: " + os_error_text(errno));
    UniqueFd report_read(report[0]);
    UniqueFd report_low(report[1]);
    // Kept above the standard streams, which the child's terminal replaces
    // (they may be closed in this process and handed out by pipe2).
    UniqueFd report_write(::fcntl(report_low.get(), F_DUPFD_CLOEXEC, 3));
    const int dup_error = errno;
    report_low.reset();
    if (!report_write.valid()) return fail("Failed to spawn shell: " + os_error_text(dup_error));

    struct winsize size {};
    size.ws_row = rows;
    size.ws_col = cols;
    // The user's shell makes the user's files, not our private ones.
    const std::optional<mode_t> shell_umask = user_umask();
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return fail("Failed to create PTY: " + os_error_text(errno));
    if (pid == 0) {
        close_inherited_descriptors(report_write.get(), max_fd);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (shell_umask) ::umask(*shell_umask);
        ::execv(program.c_str(), argv);
        int code = errno;
        [[maybe_unused]] auto n = ::write(report_write.get(), &code, sizeof code);
        ::_exit(127);
    }

    PseudoTerminal terminal(UniqueFd(master), pid);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    report_write.reset();

    int code = 0;
    ssize_t n;
    do {
        n = ::read(report_read.get(), &code, sizeof code);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof code)) return fail("Failed to spawn shell: " + os_error_text(code));
    return terminal;
}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : m_master(std::move(other.m_master)), m_pid(std::exchange(other.m_pid, -1)) {}

PseudoTerminal::~PseudoTerminal() {
    m_master.reset();
    if (m_pid <= 0) return;
    // Other descriptors of the terminal may still be open (the reader's), so
    // the hang-up is sent rather than left to the kernel.
    ::kill(-m_pid, SIGHUP);
    ::kill(m_pid, SIGHUP);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

Result<UniqueFd> PseudoTerminal::clone_reader() const {
    int fd = ::fcntl(m_master.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return fail(os_error_text(errno));
    return UniqueFd(fd);
}

Result<UniqueFd> PseudoTerminal::take_writer() const { return clone_reader(); }

Status PseudoTerminal::resize(std::uint16_t rows, std::uint16_t cols) const {
    struct winsize size {};
    size.ws_row = rows;
    size.ws_col = cols;
    if (::ioctl(m_master.get(), TIOCSWINSZ, &size) != 0) return fail(os_error_text(errno));
    return ok_status();
}

}  // namespace zelt::terminal

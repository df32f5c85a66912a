#include "terminal/pty_slot.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "lib/file_write.hpp"
#include "lib/os_error.hpp"
#include "lib/utf8.hpp"
#include "terminal/shell_choice.hpp"

namespace zelt::terminal {
namespace {

void report(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace

Status PtyWriter::write_all(std::string_view data) {
    std::lock_guard lock(m_mutex);
    // Descriptor writes are unbuffered: once they return, the bytes are the
    // terminal's, so there is nothing left to flush.
    return zelt::write_all(m_fd.get(), std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

PtySlot::PtySlot(std::function<std::string()> choose_shell) : m_choose_shell(std::move(choose_shell)) {}

PtySlot::~PtySlot() {
    std::lock_guard lock(m_mutex);
    m_writer.reset();
    m_terminal.reset();
}

Result<std::shared_ptr<PtyWriter>> PtySlot::get_or_init(const ApplicationHandle& app) {
    if (m_writer) return m_writer;

    auto terminal = PseudoTerminal::spawn(m_choose_shell(), k_initial_rows, k_initial_cols);
    if (!terminal) return std::move(terminal).take_error();
    auto reader = terminal->clone_reader();
    if (!reader) return fail("Failed to clone PTY reader: " + reader.error());
    auto writer_fd = terminal->take_writer();
    if (!writer_fd) return fail("Failed to get PTY writer: " + writer_fd.error());

    auto writer = std::make_shared<PtyWriter>(std::move(*writer_fd));
    try {
        std::thread(pty_reader_loop, app, std::move(*reader)).detach();
    } catch (const std::system_error& e) {
        return fail(std::string("Failed to clone PTY reader: ") + e.what());
    }
    m_terminal.emplace(std::move(*terminal));
    m_writer = writer;
    return writer;
}

Status PtySlot::write(const ApplicationHandle& app, std::string_view data) {
    std::lock_guard slot_lock(m_mutex);
    auto writer = get_or_init(app);
    if (!writer) return std::move(writer).take_error();
    return (*writer)->write_all(data);
}

Status PtySlot::resize(std::uint16_t rows, std::uint16_t cols) {
    std::lock_guard slot_lock(m_mutex);
    if (!m_terminal) return ok_status();
    return m_terminal->resize(rows, cols);
}

void pty_reader_loop(ApplicationHandle app, UniqueFd reader) {
    std::vector<std::uint8_t> buffer(k_read_chunk);
    while (true) {
        ssize_t n = ::read(reader.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // Linux answers EIO once the shell side has closed: the output ended.
            if (errno == EIO) return;
            report("PTY read error: " + os_error_text(errno));
            return;
        }
        if (n == 0) return;
        std::string text = to_valid_utf8(std::span(buffer.data(), static_cast<std::size_t>(n)));
        try {
            app.emit("pty-output", nlohmann::json(std::move(text)));
        } catch (const std::exception& e) {
            report(std::string("Failed to emit PTY output: ") + e.what());
        }
    }
}

PtySlot& process_pty_slot() {
    // Deliberately leaked: the terminal lives as long as the process, and the
    // kernel hangs it up when the process ends. Destroying it at exit would
    // race the reader thread.
    static PtySlot& slot = *std::make_unique<PtySlot>([] { return pick_shell(process_shell_sources()); }).release();
    return slot;
}

}  // namespace zelt::terminal

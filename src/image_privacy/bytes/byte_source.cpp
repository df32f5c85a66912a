/*
 * Implements bytes and byte on top of each source's read, for a source over memory and one over an
 * open descriptor. FileSource serves reads of up to half a window from one cached window of up to
 * 4096 bytes, and larger ones straight from pread, so a parser walking small fields makes few
 * system calls.
 */
#include "image_privacy/bytes/byte_source.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelt::image_privacy {
namespace {
constexpr std::size_t k_window_bytes = 4096;
}

std::optional<std::vector<std::uint8_t>> ByteSource::bytes(std::uint64_t pos, std::uint64_t n) {
    if (!has(pos, n)) return std::nullopt;  // checked before anything is allocated
    std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
    if (!read(pos, out)) return std::nullopt;
    return out;
}

std::optional<std::uint8_t> ByteSource::byte(std::uint64_t pos) {
    std::uint8_t b = 0;
    if (!read(pos, {&b, 1})) return std::nullopt;
    return b;
}

bool SpanSource::read(std::uint64_t pos, std::span<std::uint8_t> out) {
    if (!has(pos, out.size())) return false;
    std::copy_n(m_data.begin() + static_cast<std::ptrdiff_t>(pos), out.size(), out.begin());
    return true;
}

bool FileSource::read_direct(std::uint64_t pos, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        // pread may return fewer bytes than asked, so the loop resumes at pos + done; EINTR is
        // retried.
        ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(pos + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // an error, or the file was cut short meanwhile
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool FileSource::read(std::uint64_t pos, std::span<std::uint8_t> out) {
    if (!has(pos, out.size())) return false;
    if (out.empty()) return true;  // nothing to copy, and an empty window has no buffer to copy from
    if (out.size() > k_window_bytes / 2) return read_direct(pos, out);
    const bool inside = pos >= m_window_pos && pos - m_window_pos + out.size() <= m_window.size();
    if (!inside) {
        // The window refills from pos, clipped at the file's end: pos 10000 in a 12000-byte file
        // gives 2000 bytes, which has already been shown to be enough for out.
        m_window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(k_window_bytes, m_size - pos)));
        m_window_pos = pos;
        if (!read_direct(pos, m_window)) {
            m_window.clear();
            return false;
        }
    }
    std::memcpy(out.data(), m_window.data() + (pos - m_window_pos), out.size());
    return true;
}

}  // namespace zelt::image_privacy

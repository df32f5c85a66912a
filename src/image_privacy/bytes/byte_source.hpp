#pragma once
// Random access to a file's content in bounded pieces, so that a reader takes
// only the bytes its container needs instead of the whole file.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zelt::image_privacy {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills out with the bytes at pos; false when they are not all there.
    virtual bool read(std::uint64_t pos, std::span<std::uint8_t> out) = 0;

    // n bytes at pos as a buffer of their own, nullopt when not all there.
    std::optional<std::vector<std::uint8_t>> bytes(std::uint64_t pos, std::uint64_t n);
    std::optional<std::uint8_t> byte(std::uint64_t pos);
    bool has(std::uint64_t pos, std::uint64_t n) const { return pos <= size() && n <= size() - pos; }
};

class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> data) : m_data(data) {}
    std::uint64_t size() const override { return m_data.size(); }
    bool read(std::uint64_t pos, std::span<std::uint8_t> out) override;

private:
    std::span<const std::uint8_t> m_data;
};

// An open regular file, read with pread (the descriptor's offset is left
// alone); the size is taken once, so a file that grows meanwhile is read only
// as far as it was. Small reads go through one page-sized window.
class FileSource final : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    std::uint64_t size() const override { return m_size; }
    bool read(std::uint64_t pos, std::span<std::uint8_t> out) override;

private:
    bool read_direct(std::uint64_t pos, std::span<std::uint8_t> out) const;

    int m_fd;
    std::uint64_t m_size;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_window_pos = 0;
};

}  // namespace zelt::image_privacy

/*
 * Exercises the low-level writer. write_all must deliver thousands of pieces whole and in order
 * through a pipe that accepts short writes. replace_file must write into a FIFO rather than swap
 * it for a regular file. A write that fails part way must leave the old content and no temporary
 * file. Each test gets a fresh directory under /tmp, made in SetUp and removed in TearDown.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lib/file_write.hpp"
#include "lib/unique_fd.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Reads until end of file or an error and returns whatever arrived up to then.
std::string drain(int fd) {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    return got;
}

class FileWrite : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zelt-file-write-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Counts the directory's entries so a test can tell whether a temporary file was left behind.
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
};

// More pieces than one gathered write takes, through a pipe whose small
// buffer forces short writes that end inside a piece.
TEST_F(FileWrite, PiecesArriveWholeAndInOrderThroughShortWrites) {
    std::vector<std::vector<std::uint8_t>> buffers;
    std::string expected;
    // 3 × IOV_MAX pieces: every seventh is empty, and the rest hold 1 to 300 copies of the byte i.
    for (int i = 0; i < 3 * IOV_MAX; ++i) {
        auto& b = buffers.emplace_back(static_cast<std::size_t>(i % 7 == 0 ? 0 : 1 + (i * 37) % 300),
                                       static_cast<std::uint8_t>(i));
        expected.append(b.begin(), b.end());
    }
    std::vector<std::span<const std::uint8_t>> pieces(buffers.begin(), buffers.end());

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    zelt::UniqueFd read_end(ends[0]);
    zelt::UniqueFd write_end(ends[1]);
    std::string got;
    // The pipe's buffer is small, so a concurrent reader is needed; without one write_all would
    // block once the buffer filled.
    std::thread reader([&] { got = drain(read_end.get()); });
    const auto written = zelt::write_all(write_end.get(), pieces);
    // Closing the write end gives the reader end of file; without it, join would wait forever.
    write_end.reset();
    reader.join();
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(got, expected);
}

// A pipe is written to, never swapped for a regular file.
TEST_F(FileWrite, ANamedPipeIsWrittenInPlace) {
    const fs::path fifo = dir / "out.svg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] {
        zelt::UniqueFd in(::open(fifo.c_str(), O_RDONLY));
        got = drain(in.get());
    });
    // The writer's probe needs the reader present; wait until it is.
    zelt::UniqueFd peer;
    // Opening a FIFO for non-blocking writing fails until a reader has it open, so the loop spins
    // until the reader thread has opened it.
    while (!peer.valid()) {
        peer = zelt::UniqueFd(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        if (!peer.valid()) std::this_thread::yield();
    }
    const std::string content = "<svg/>";
    const auto failure = zelt::replace_file(
        fifo.string(), std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    // The reader sees end of file only once every writer, this extra one included, has closed.
    peer.reset();
    reader.join();
    EXPECT_FALSE(failure) << failure->text;
    EXPECT_EQ(got, content);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A write that fails half way (here: past the file size limit) leaves the
// old content and no temporary file.
TEST_F(FileWrite, AFailedWriteKeepsTheOldFile) {
    const fs::path target = dir / "photo.jpg";
    std::ofstream(target, std::ios::binary) << "old content";
    const std::vector<std::uint8_t> big(64 * 1024, 0xAB);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored, so a write past the limit fails with EFBIG instead of ending the
    // process.
    auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    // A 4096-byte limit against 64 KiB of data makes the write fail part way.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto failure = zelt::replace_file(target.string(), big);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->stage, zelt::ReplaceFailure::Stage::write);
    EXPECT_EQ(failure->text, "File too large");
    EXPECT_EQ(read_file(target), "old content");
    // One entry means only the original file remains.
    EXPECT_EQ(entries(), 1u);
}

}  // namespace

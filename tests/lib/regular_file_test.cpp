/*
 * Checks that open_regular_file opens only regular files. It yields either a RegularFile, holding
 * the descriptor and its stat data, or an OpenFailure naming the stage, the error code and a text.
 * A FIFO with no writer, an endless device, a directory and a missing path must each be refused at
 * once. For the paths that exist, not_regular_reason, given only the stat mode, must report the
 * same text.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/regular_file.hpp"

namespace {

namespace fs = std::filesystem;
using zelt::OpenFailure;
using zelt::RegularFile;

// Each refusal comes at once: a FIFO without a writer and an endless device
// are never read, and the same reason stands for a file only stat'ed.
TEST(RegularFile, OnlyARegularFileIsOpened) {
    const fs::path dir = fs::temp_directory_path() / ("zelt-regular-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "photo.jpg", fifo = dir / "pipe";
    std::ofstream(file) << "12345";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // A code of 0 marks a refusal that comes with no error number.
    struct Case {
        fs::path path;
        std::optional<OpenFailure::Stage> stage;  // nullopt: opened
        int code;
        std::string text;
    };
    const Case cases[] = {
        {file, std::nullopt, 0, ""},
        {fifo, OpenFailure::Stage::type, 0, "Not a regular file"},
        {"/dev/zero", OpenFailure::Stage::type, 0, "Not a regular file"},
        {dir, OpenFailure::Stage::type, EISDIR, "Is a directory"},
        {dir / "missing", OpenFailure::Stage::open, ENOENT, "No such file or directory"},
    };
    for (const auto& c : cases) {
        auto opened = zelt::open_regular_file(c.path.string());
        struct stat st {};
        // The stat is taken separately so the mode-only check can be compared with what the open
        // reported.
        const bool exists = ::stat(c.path.c_str(), &st) == 0;
        if (!c.stage) {
            const auto* file_opened = std::get_if<RegularFile>(&opened);
            ASSERT_NE(file_opened, nullptr) << c.path;
            EXPECT_EQ(file_opened->info.st_size, 5);
            // The descriptor must carry close-on-exec.
            EXPECT_NE(::fcntl(file_opened->fd.get(), F_GETFD) & FD_CLOEXEC, 0) << "a child would inherit it";
            EXPECT_EQ(zelt::not_regular_reason(st.st_mode), std::nullopt);
            continue;
        }
        const auto* failure = std::get_if<OpenFailure>(&opened);
        ASSERT_NE(failure, nullptr) << c.path;
        EXPECT_EQ(failure->stage, *c.stage) << c.path;
        EXPECT_EQ(failure->code, c.code) << c.path;
        EXPECT_EQ(failure->text(), c.text) << c.path;
        // A missing path has no mode, so only paths that exist are checked with
        // not_regular_reason.
        if (exists) {
            EXPECT_EQ(zelt::not_regular_reason(st.st_mode), c.text) << c.path;
        }
    }
    fs::remove_all(dir);
}

}  // namespace

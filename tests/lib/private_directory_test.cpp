/*
 * Exercises make_private_directory and the private umask. make_private_directory creates a missing
 * directory and its parents at 0700, narrows an existing one to 0700, and refuses a path that is
 * not a directory. After adopt_private_umask, files and folders made with default modes are the
 * user's alone. replace_file at the user's path still follows the umask in force before, which
 * user_umask reports. It narrows that mode further when a bound is given and keeps the mode of a
 * file already there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/file_write.hpp"
#include "lib/private_directory.hpp"

namespace {

namespace fs = std::filesystem;

// Keeps the permission and special bits. A failed stat is recorded through EXPECT instead of
// ending the test.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(PrivateDirectory, MadeOrNarrowedTo0700UnderAnyUmask) {
    const fs::path root = fs::temp_directory_path() / ("zelt-private-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Under umask 022 a new directory would come out 0755, so a 0700 result shows the mode is set
    // explicitly.
    const mode_t previous = ::umask(022);

    // Neither root nor "a" exists yet, so the parents are created as well.
    ASSERT_TRUE(zelt::make_private_directory((root / "a" / "data").string()));
    EXPECT_EQ(mode_of(root / "a" / "data"), 0700u);

    fs::create_directories(root / "wide");
    ::chmod((root / "wide").c_str(), 0755);
    ASSERT_TRUE(zelt::make_private_directory((root / "wide").string()));
    EXPECT_EQ(mode_of(root / "wide"), 0700u);

    std::ofstream(root / "file") << "x";
    auto refused = zelt::make_private_directory((root / "file").string());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (root / "file").string() + " is not a directory");

    ::umask(previous);
    fs::remove_all(root);
}

// Once the process's umask is private, what libraries create with their
// default modes is the user's alone, while a file written at the user's path
// takes the user's umask. Run in a child of its own: the umask is for good.
TEST(PrivateUmask, LibraryFilesArePrivateUserFilesFollowTheUser) {
    // Worked cases: umask 022 gives 0666 & ~022 = 0644. Adding bound 0640 gives 0644 & 0640 =
    // 0640. Umask 002 gives 0664. An existing 0664 file stays 0664 under umask 022.
    const struct {
        mode_t user;
        std::optional<mode_t> bound;
        std::optional<mode_t> existing;  // the file at the path before, if any
        mode_t expected;
    } cases[] = {
        {022, std::nullopt, std::nullopt, 0644}, {027, std::nullopt, std::nullopt, 0640},
        {022, 0640, std::nullopt, 0640},         {022, 0600, std::nullopt, 0600},
        {002, std::nullopt, std::nullopt, 0664}, {022, std::nullopt, 0664, 0664},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.user << ", bound " << c.bound.value_or(0)
                                        << ", existing " << c.existing.value_or(0));
        const fs::path root = fs::temp_directory_path() / ("zelt-umask-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        if (c.existing) {
            std::ofstream(root / "user") << "old";
            ::chmod((root / "user").c_str(), *c.existing);
        }
        // The child collects every mismatch and prints it to stderr, then exits 0 only when
        // nothing was wrong. The empty pattern accepts any output.
        EXPECT_EXIT(
            {
                ::umask(c.user);
                zelt::adopt_private_umask();
                std::string wrong;
                auto expect = [&](const fs::path& p, mode_t want) {
                    // The file opened with 0666 and the folder made with 0777 must come out 0600
                    // and 0700.
                    if (mode_of(p) != want) wrong += p.filename().string() + " ";
                };
                if (zelt::user_umask() != c.user) wrong += "user_umask ";
                ::close(::open((root / "library").c_str(), O_WRONLY | O_CREAT, 0666));
                ::mkdir((root / "folder").c_str(), 0777);
                expect(root / "library", 0600);
                expect(root / "folder", 0700);
                const std::uint8_t byte = 'x';
                if (zelt::replace_file((root / "user").string(), {&byte, 1}, c.bound)) wrong += "replace ";
                expect(root / "user", c.expected);
                std::cerr << wrong;
                std::exit(wrong.empty() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
        fs::remove_all(root);
    }
}

}  // namespace

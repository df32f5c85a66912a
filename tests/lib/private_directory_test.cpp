#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "lib/private_directory.hpp"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(PrivateDirectory, MadeOrNarrowedTo0700UnderAnyUmask) {
    const fs::path root = fs::temp_directory_path() / ("zelt-private-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const mode_t previous = ::umask(022);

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

    {
        zelt::PrivateFileMask mask;
        std::ofstream(root / "private") << "x";
    }
    std::ofstream(root / "plain") << "x";
    EXPECT_EQ(mode_of(root / "private"), 0600u);
    EXPECT_EQ(mode_of(root / "plain"), 0644u);  // the umask came back

    ::umask(previous);
    fs::remove_all(root);
}

}  // namespace

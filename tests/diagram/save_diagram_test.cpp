/*
 * Tests the save_diagram command through the shared invoker. Each call scripts the host's
 * file-dialog answer, then sends a fixed file name and Base64 content. The tests check strict
 * Base64 refusal before any dialog opens, cancel answering false, and byte-exact writes. They also
 * check whole replacement that keeps the mode, writing through symbolic links, system error text
 * and permission refusals. Each test works in its own mkdtemp directory, and TearDown restores
 * owner access before removing it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "diagram/commands.hpp"
#include "lib/base64.hpp"
#include "support/invoke.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Built once on first use from the diagram registrations alone.
const zelt::CommandTable& diagram_table() {
    static const zelt::CommandTable table = [] {
        zelt::CommandTable t;
        zelt::diagram::register_commands(t);
        return t;
    }();
    return table;
}

std::string base64(std::string_view text) {
    // Encodes the raw bytes of the text, so embedded NUL and high bytes survive.
    return zelt::encode_base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const fs::path& path, std::string_view content) { std::ofstream(path, std::ios::binary) << content; }

class SaveDiagram : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zelt-diagram-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // Owner access on the top directory lets remove_all delete its entries even after a test
        // changed modes; errors are collected and ignored.
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }

    // The scripted answer is what the next dialog returns, std::nullopt meaning cancel; the file
    // name sent is always zelt-diagram.svg, which the cancel test finds as the dialog default.
    zelt::CommandResult save(const std::string& content_base64, std::optional<std::string> chosen) {
        invoker.host->answer_dialog_with(std::move(chosen));
        return *invoker.call(diagram_table(), "save_diagram",
                             json{{"fileName", "zelt-diagram.svg"}, {"contentBase64", content_base64}});
    }

    // Counts only the top level of d.
    std::size_t entries_in(const fs::path& d) const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
    }

    zelt::testing::Invoker invoker;
    fs::path dir;
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 960 720"><rect/></svg>)";
};

TEST_F(SaveDiagram, RefusesNonCanonicalBase64WithoutOpeningTheDialog) {
    struct Case {
        std::string input;
        std::string fault;
    };
    // Offsets count from zero: '!' (33) is the fifth symbol, and the newline (10) follows eight
    // valid ones. In QR== only one byte is decoded, from Q's six bits and R's top two; R is 17,
    // binary 010001, so its low four bits are not zero.
    const Case cases[] = {
        {"PHN2Zz4", "Invalid input length."},
        {"PHN2!z4=", "Invalid symbol 33, offset 4."},
        {"PHN2Zz4=\n", "Invalid symbol 10, offset 8."},  // a trailing line break is not trimmed
        {"PHN2Zz4=====", "Invalid padding."},
        {"PH=2Zz4=", "Invalid padding."},
        {"PHN2Zz5=", "Invalid last symbol 53, offset 6."},  // non-zero bits past the last byte
        {"QR==", "Invalid last symbol 82, offset 1."},
    };
    for (const auto& c : cases) {
        auto r = save(c.input, (dir / "never.svg").string());
        ASSERT_FALSE(r.ok()) << c.input;
        EXPECT_EQ(r.error(), "base64 decode error: " + c.fault) << c.input;
    }
    // No dialog was shown, so decoding is finished before the dialog opens.
    EXPECT_TRUE(invoker.host->dialogs().empty());
    EXPECT_EQ(entries_in(dir), 0u);
}

TEST_F(SaveDiagram, CancelAnswersFalseAndWritesNothing) {
    auto r = save(base64(svg), std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, json(false));

    auto dialogs = invoker.host->dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].default_name, "zelt-diagram.svg");
    ASSERT_EQ(dialogs[0].filters.size(), 1u);
    EXPECT_EQ(dialogs[0].filters[0].name, "SVG Vector Image");
    EXPECT_EQ(dialogs[0].filters[0].extensions, std::vector<std::string>{"svg"});
    EXPECT_EQ(entries_in(dir), 0u);
}

TEST_F(SaveDiagram, WritesTheDecodedBytesToANewFile) {
    const std::string binary("<svg>\0\xff</svg>", 14);
    auto r = save(base64(binary), (dir / "new.svg").string());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, json(true));
    EXPECT_EQ(read_file(dir / "new.svg"), binary);
    EXPECT_EQ(entries_in(dir), 1u);
}

// The old content is far longer than the new, so reading back exactly svg shows truncation rather
// than a partial overwrite; the single entry shows no temporary file remains.
TEST_F(SaveDiagram, ReplacesAnExistingFileWholeAndKeepsItsMode) {
    const fs::path target = dir / "old.svg";
    write_file(target, std::string(10000, 'x'));
    ::chmod(target.c_str(), 0640);

    auto r = save(base64(svg), target.string());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_file(target), svg);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries_in(dir), 1u) << "no temporary file left behind";
}

// The link is still a link afterwards, so the target was written through it rather than replaced.
TEST_F(SaveDiagram, WritesThroughASymbolicLink) {
    const fs::path real = dir / "real.svg";
    write_file(real, "old");
    fs::create_symlink(real, dir / "link.svg");

    auto r = save(base64(svg), (dir / "link.svg").string());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(fs::is_symlink(dir / "link.svg"));
    EXPECT_EQ(read_file(real), svg);
}

// The error text is the prefix followed by the system's message for the failing write: a missing
// parent directory, then a directory in the target's place.
TEST_F(SaveDiagram, AnswersTheSystemTextWhenTheFileCannotBeWritten) {
    auto r = save(base64(svg), (dir / "missing" / "d.svg").string());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to write file: No such file or directory");

    fs::create_directory(dir / "folder.svg");
    r = save(base64(svg), (dir / "folder.svg").string());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to write file: Is a directory");
}

// The empty string, a relative name and a URL-like text are all refused before any write.
TEST_F(SaveDiagram, ANonLocalChoiceIsNotResolved) {
    for (std::string chosen : {"", "relative.svg", "sftp://host/d.svg"}) {
        auto r = save(base64(svg), chosen);
        ASSERT_FALSE(r.ok()) << chosen;
        EXPECT_EQ(r.error(), "Could not resolve file path") << chosen;
    }
}

// Permission checks do not apply to root, so a root test run drops its
// effective user for the duration (the saved user id brings it back).
class AsUnprivilegedUser {
public:
    // The group is dropped first because, once the effective user is not root, setegid would be
    // refused; m_dropped is set only when both calls succeed.
    AsUnprivilegedUser() {
        if (::geteuid() == 0) m_dropped = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    // Restores in reverse order: the user first, so the process is root again before it resets the
    // group.
    ~AsUnprivilegedUser() {
        if (m_dropped) {
            [[maybe_unused]] int a = ::seteuid(0);
            [[maybe_unused]] int b = ::setegid(0);
        }
    }
    // Checks the current effective user, so it is also true when the run never had root to drop.
    bool unprivileged() const { return ::geteuid() != 0; }

private:
    bool m_dropped = false;
};

// The locked directory forbids creating a file. The read-only file sits in a writable directory,
// so its refusal shows the save does not replace the file through a new entry in that directory.
// The final count shows no temporary file was left there.
TEST_F(SaveDiagram, ReadOnlyTargetsAreRefusedAndLeftIntact) {
    const fs::path locked_dir = dir / "locked";
    const fs::path open_dir = dir / "open";
    fs::create_directory(locked_dir);
    fs::create_directory(open_dir);
    write_file(open_dir / "readonly.svg", "keep me");
    ::chmod(dir.c_str(), 0755);
    ::chmod(locked_dir.c_str(), 0555);
    ::chmod(open_dir.c_str(), 0777);
    ::chmod((open_dir / "readonly.svg").c_str(), 0444);

    struct Case {
        fs::path target;
        std::optional<std::string> kept;
    };
    const Case cases[] = {{locked_dir / "new.svg", std::nullopt}, {open_dir / "readonly.svg", "keep me"}};
    for (const auto& c : cases) {
        // Starts as a failure so the result holds a value before the privileged scope.
        zelt::CommandResult r = zelt::fail("not run");
        {
            AsUnprivilegedUser user;
            if (!user.unprivileged()) GTEST_SKIP() << "cannot drop root privileges here";
            r = save(base64(svg), c.target.string());
        }
        ASSERT_FALSE(r.ok()) << c.target;
        EXPECT_EQ(r.error(), "Failed to write file: Permission denied") << c.target;
        if (c.kept)
            EXPECT_EQ(read_file(c.target), *c.kept);
        else
            EXPECT_FALSE(fs::exists(c.target));
    }
    EXPECT_EQ(entries_in(open_dir), 1u);
}

}  // namespace

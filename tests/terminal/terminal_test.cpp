/*
 * Tests the pseudo-terminal side: the order in which `pick_shell` chooses a shell, how
 * `pty_reader_loop` decodes chunks of output into `pty-output` events, and how `PtySlot` starts
 * one shared shell lazily on the first write. The `PtySlot` tests also cover resize, retrying
 * after a failed spawn, and teardown. Shells run for real, so tests poll the recorded output for
 * text that only shell arithmetic produces. The host's `use_count` shows whether the reader thread
 * still holds a handle.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "support/invoke.hpp"
#include "terminal/commands.hpp"
#include "terminal/pty_slot.hpp"
#include "terminal/shell_choice.hpp"

using nlohmann::json;
using namespace std::chrono_literals;
using zelt::testing::RecordingHost;

namespace {

// The UTF-8 encoding of U+FFFD, which the lossy decoder puts in place of an incomplete byte
// sequence.
const std::string fffd = "\xEF\xBF\xBD";

// An override wins even over an available pwsh, and an empty override counts as unset. PATH
// entries are searched in order, tolerating a trailing slash. A login shell is used only if it
// passes the executable check. Otherwise, as with relative entries or no login shell, the result
// is /bin/sh.
TEST(ShellChoice, PrefersOverrideThenPwshThenLoginShellThenSh) {
    struct Case {
        std::optional<std::string> override_path;
        std::string path;
        std::optional<std::string> login;
        std::set<std::string> executables;
        std::string expected;
    };
    const Case cases[] = {
        {"/opt/test-shell", "/usr/bin", "/bin/bash", {"/usr/bin/pwsh", "/bin/bash"}, "/opt/test-shell"},
        {std::nullopt, "/usr/local/bin:/opt/pwsh/", "/bin/bash", {"/opt/pwsh/pwsh", "/bin/bash"}, "/opt/pwsh/pwsh"},
        {"", "/usr/bin", "/bin/bash", {"/bin/bash"}, "/bin/bash"},
        {std::nullopt, ":bin:/usr/bin", "/bin/zsh", {"pwsh", "bin/pwsh"}, "/bin/sh"},  // relative entries skipped
        {std::nullopt, "", std::nullopt, {}, "/bin/sh"},
    };
    for (const auto& c : cases) {
        // The executable check is a lookup in the case's own set, so no real file system is
        // consulted.
        zelt::terminal::ShellSources sources{c.override_path, c.path, c.login,
                                             [&](const std::string& p) { return c.executables.count(p) > 0; }};
        EXPECT_EQ(zelt::terminal::pick_shell(sources), c.expected) << c.path;
    }
}

std::vector<std::string> pty_texts(const RecordingHost& host) {
    std::vector<std::string> out;
    for (const auto& e : host.events()) {
        // Every recorded event must be a `pty-output` event, and each payload is the decoded text
        // of one read.
        EXPECT_EQ(e.name, "pty-output");
        out.push_back(e.payload.get<std::string>());
    }
    return out;
}

// The 4098 bytes fit in the pipe buffer, and closing the write end lets the loop see end of file,
// so the call returns once everything is read.
TEST(PtyReaderLoop, EmitsEachReadOfAtMost4096BytesAndEndsWithTheOutput) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // "é" straddles the first read's end.
    std::string output = std::string(4095, 'a') + "\xC3\xA9" + "b";
    ASSERT_EQ(::write(fds[1], output.data(), output.size()), static_cast<ssize_t>(output.size()));
    ::close(fds[1]);

    auto host = std::make_shared<RecordingHost>();
    zelt::terminal::pty_reader_loop(zelt::ApplicationHandle(host), zelt::UniqueFd(fds[0]));

    auto texts = pty_texts(*host);
    // Each read is decoded on its own. The first 4096 bytes end with the lone lead byte 0xC3 and
    // the second read starts with the lone continuation 0xA9. Each becomes one U+FFFD, so é is not
    // rejoined across the boundary.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::string(4095, 'a') + fffd);
    EXPECT_EQ(texts[1], fffd + "b");
}

std::string all_output(const RecordingHost& host) {
    std::string out;
    for (const auto& t : pty_texts(host)) out += t;
    return out;
}

// Shell output arrives asynchronously; wait for it with a generous bound.
bool wait_for_output(const RecordingHost& host, const std::string& needle) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (all_output(host).find(needle) != std::string::npos) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The slot's spawn callback hands out `shells` in order, repeating the last one, and
// `shells_started` counts every start attempt, including failed ones.
class Terminal : public ::testing::Test {
protected:
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    zelt::ApplicationHandle app{host};
    std::atomic<int> shells_started{0};
    std::vector<std::string> shells{"/bin/sh"};

    std::unique_ptr<zelt::terminal::PtySlot> slot = std::make_unique<zelt::terminal::PtySlot>([this] {
        int n = shells_started++;
        // With `{a, b}`: n=0 gives a, n=1 gives b, and n=5 still gives b because of the clamp to
        // the last index.
        return shells[std::min<std::size_t>(static_cast<std::size_t>(n), shells.size() - 1)];
    });

    void write(std::string_view data) {
        auto r = slot->write(app, data);
        // The `ASSERT` returns only from this helper, not from the calling test.
        ASSERT_TRUE(r.ok()) << r.error();
    }
};

// Arithmetic in the commands keeps the shell's echo of the input from
// matching the expected output.
TEST_F(Terminal, FirstWriteStartsTheShellAndLaterWritesReachTheSameOne) {
    write("ZELT_MARK=41\n");
    write("echo \"got-$((ZELT_MARK + 1))\"\n");
    EXPECT_TRUE(wait_for_output(*host, "got-42")) << all_output(*host);
    EXPECT_EQ(shells_started, 1);
}

// Eight threads race for the first write; the slot must start exactly one shell, and each echo's
// distinct number shows that every write reached it.
TEST_F(Terminal, ConcurrentWritesShareOneShell) {
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([this, i] {
            auto r = slot->write(app, "echo \"w-$((" + std::to_string(i) + " + 100))\"\n");
            EXPECT_TRUE(r.ok()) << r.error();
        });
    }
    for (auto& t : writers) t.join();
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(wait_for_output(*host, "w-" + std::to_string(i + 100)));
    EXPECT_EQ(shells_started, 1);
}

TEST_F(Terminal, EmptyDataStillCreatesTheTerminal) {
    // Even an empty write creates the terminal, counting as one start.
    write("");
    EXPECT_EQ(shells_started, 1);
    write("echo \"e-$((6 * 7))\"\n");
    EXPECT_TRUE(wait_for_output(*host, "e-42"));
    EXPECT_EQ(shells_started, 1);
}

// The spawn error carries the OS reason. Resize with no terminal succeeds and does nothing. The
// next write tries again with the second shell, so there are two starts in all.
TEST_F(Terminal, AFailedStartLeavesTheSlotEmptyForTheNextWrite) {
    shells = {"/nonexistent/zelt-shell", "/bin/sh"};
    auto r = slot->write(app, "echo first\n");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to spawn shell: No such file or directory");
    EXPECT_TRUE(slot->resize(40, 120).ok());  // nothing to resize yet

    write("echo \"s-$((1 + 1))\"\n");
    EXPECT_TRUE(wait_for_output(*host, "s-2"));
    EXPECT_EQ(shells_started, 2);
}

TEST_F(Terminal, ResizeChangesTheTerminalSize) {
    write("stty size\n");
    // 24 rows by 80 columns is the size a new terminal has before any resize.
    EXPECT_TRUE(wait_for_output(*host, "24 80"));
    ASSERT_TRUE(slot->resize(40, 120).ok());
    write("stty size\n");
    EXPECT_TRUE(wait_for_output(*host, "40 120"));
}

TEST_F(Terminal, DestroyingTheSlotEndsTheShellAndTheReader) {
    write("echo \"d-$((2 + 2))\"\n");
    ASSERT_TRUE(wait_for_output(*host, "d-4"));
    // The two remaining owners are the fixture's `host` pointer and `app`; any count above two
    // means the reader's handle clone is still alive.
    slot.reset();
    // The reader holds its own handle clone; once it ends, only ours is left.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (host.use_count() > 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(host.use_count(), 2);
}

// After the shell exits and its reader ends, the slot keeps the dead terminal instead of spawning
// another. A later write still succeeds and `shells_started` stays at one.
TEST_F(Terminal, AnEndedShellIsNotReplaced) {
    write("exit\n");
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (host.use_count() > 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(host.use_count(), 2) << "the reader should end with the shell";

    // Linux takes input for a terminal nobody reads any more without blocking.
    write("echo again\n");
    EXPECT_EQ(shells_started, 1);
}

// The commands run on the process's own terminal, which keeps the shared
// handle it was created with; the invoker is shared across repeated runs.
TEST(TerminalCommands, WriteAndResizeAnswerNullAndOutputArrivesAsEvents) {
    ::setenv("ZELT_PTY_SHELL", "/bin/sh", 1);
    // The invoker is static, so its host and terminal survive repeated runs of this test. `factor`
    // differs per run, so output left over from an earlier run cannot satisfy the wait.
    static zelt::testing::Invoker invoker;
    static int run = 0;
    const int factor = 3 + run++;
    zelt::CommandTable table;
    zelt::terminal::register_commands(table);

    // The line ends in `\r` as a typed Enter would. `stty size` runs after the resize, so it
    // should print `40 120`.
    const std::string line = "stty size; echo \"c-$((" + std::to_string(factor) + " * 3))\"\r";
    // The empty write creates the terminal first, the resize applies to it, and then the command
    // line is sent.
    for (auto [name, args] :
         {std::pair{"write_to_pty", json{{"data", ""}}}, std::pair{"resize_pty", json{{"rows", 40}, {"cols", 120}}},
          std::pair{"write_to_pty", json{{"data", line}}}}) {
        auto r = invoker.call(table, name, args);
        ASSERT_TRUE(r && r->ok()) << name << (r ? r->error() : "");
        // Both commands answer JSON null on success.
        EXPECT_EQ(r->value(), json(nullptr)) << name;
    }
    EXPECT_TRUE(wait_for_output(*invoker.host, "c-" + std::to_string(factor * 3))) << all_output(*invoker.host);
    EXPECT_NE(all_output(*invoker.host).find("40 120"), std::string::npos);
}

}  // namespace

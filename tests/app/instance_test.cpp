/*
 * Tests the per-folder single-instance lock, and the local socket through which a later start asks
 * the running instance to show its window. For each test the fixture makes a fresh temporary root
 * holding folders "one" and "two", and removes it afterwards. Locks and sockets are taken in
 * "one"; "two" serves as a second folder and as a place for link targets. Entries of several kinds
 * are planted at the lock's or socket's name to check that a start clears them without losing what
 * they held. Threads check racing starts, and a spawned shell checks inherited descriptors.
 */
#include "app/instance.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace zelt::app {
namespace {

namespace fs = std::filesystem;

class OneInstance : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zelt-instance-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX inside pattern's own buffer, so pattern holds the
        // created path once the call succeeds.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directory(root / "one");
        fs::create_directory(root / "two");
    }
    void TearDown() override { fs::remove_all(root); }

    std::string folder(const std::string& name) const { return (root / name).string(); }
    // Turns the expected-style result of InstanceLock::take into an optional, moving the held lock
    // out; the error text is streamed into the expectation's message.
    std::optional<InstanceLock> take(const std::string& path) {
        auto taken = InstanceLock::take(path);
        EXPECT_TRUE(taken) << (taken ? "" : taken.error());
        return taken ? std::move(*taken) : std::nullopt;
    }

    // Per-test temporary folder; TearDown removes it with everything planted or moved inside.
    fs::path root;
};

// A program that outlives the lock's owner unless it is killed. The parent of
// an exec goes on before the child has closed its close-on-exec descriptors:
// the child's first words say that it has.
struct Child {
    // Stays -1 if the spawn never filled it, and the destructor then kills nothing.
    pid_t pid = -1;
    Child() {
        int words[2];
        // Both ends are close-on-exec, so the shell keeps only the write end that is dup2'd onto
        // its stdout.
        EXPECT_EQ(::pipe2(words, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, words[1], STDOUT_FILENO);
        char sh[] = "sh";
        char c[] = "-c";
        char script[] = "echo running; exec sleep 30";
        char* argv[] = {sh, c, script, nullptr};
        EXPECT_EQ(::posix_spawnp(&pid, "sh", &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(words[1]);
        char said[8] = {};
        // "running\n" is exactly 8 bytes, so a full read of 8 means the shell has run past its
        // exec and its echo.
        EXPECT_EQ(::read(words[0], said, sizeof said), 8);
        ::close(words[0]);
    }
    // Kills and reaps the child, so no sleeping process or zombie outlives the test case.
    ~Child() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

TEST_F(OneInstance, OneLockPerFolder) {
    struct Case {
        const char* name;
        const char* second;   // the folder the second start names
        bool first_released;  // the first ended before the second start
        bool child_started;   // the first started a program, which still runs
        bool second_gets_it;
    };
    const Case cases[] = {
        {"the same folder is refused", "one", false, false, false},
        {"the same folder by another path is refused", "two/../one/.", false, false, false},
        {"another folder is free", "two", false, false, true},
        {"the lock goes with its owner", "one", true, false, true},
        {"a program the owner started does not keep it", "one", true, true, true},
    };
    // Each case takes a fresh first lock. At the end of an iteration, second, child and first are
    // destroyed in reverse order of declaration, so the folder is free again for the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = take(folder("one"));
        ASSERT_TRUE(first.has_value());
        std::optional<Child> child;
        // The child is spawned while the first lock is held, so it would inherit the lock's
        // descriptor unless that descriptor is close-on-exec.
        if (c.child_started) child.emplace();
        if (c.first_released) first.reset();
        auto second = take(folder(c.second));
        EXPECT_EQ(second.has_value(), c.second_gets_it);
    }
}

TEST_F(OneInstance, AFolderThatCannotHoldTheLockSaysSo) {
    auto taken = InstanceLock::take(folder("missing"));
    ASSERT_FALSE(taken);
    // The error must name the path that could not hold the lock, here the nonexistent "missing"
    // folder.
    EXPECT_NE(taken.error().find("missing"), std::string::npos) << taken.error();
}

// What can be left at a name in the data folder, by a crash, a tool or a hand.
enum class Planted { dangling_link, link_to_a_file, fifo, empty_folder, folder_with_files, socket, file };

// The final return is reached only for a value outside the enumerators.
const char* name_of(Planted p) {
    switch (p) {
        case Planted::dangling_link: return "a link to nothing";
        case Planted::link_to_a_file: return "a link to a file";
        case Planted::fifo: return "a FIFO";
        case Planted::empty_folder: return "an empty folder";
        case Planted::folder_with_files: return "a folder with a file in it";
        case Planted::socket: return "a socket";
        case Planted::file: return "a regular file";
    }
    return "";
}

// at is the lock or socket name inside the data folder; elsewhere is a separate folder that
// receives link targets, so the check afterwards can see whether a target survived.
void plant(Planted kind, const fs::path& at, const fs::path& elsewhere) {
    switch (kind) {
        case Planted::dangling_link: fs::create_symlink(elsewhere / "missing", at); break;
        case Planted::link_to_a_file:
            std::ofstream(elsewhere / "kept") << "kept";
            fs::create_symlink(elsewhere / "kept", at);
            break;
        // The FIFO is made without a reader, so anything that opens this name for writing without
        // O_NONBLOCK would block.
        case Planted::fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
        case Planted::empty_folder: fs::create_directory(at); break;
        case Planted::folder_with_files:
            fs::create_directory(at);
            std::ofstream(at / "note") << "kept";
            break;
        case Planted::socket: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // Copies the path with its terminating null, so the path plus one byte must fit in
            // sun_path.
            std::memcpy(address.sun_path, at.c_str(), at.string().size() + 1);
            ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
            break;
        }
        case Planted::file: std::ofstream(at) << "x"; break;
    }
}

// Whatever was planted is gone from the name, and nothing it pointed to or
// held was lost: a link's file stays, a folder's files are moved beside it.
void expect_nothing_lost(Planted kind, const fs::path& at, const fs::path& elsewhere) {
    // A link's target must still hold its text after the link itself was cleared.
    if (kind == Planted::link_to_a_file) {
        std::ifstream in(elsewhere / "kept");
        std::string text;
        in >> text;
        EXPECT_EQ(text, "kept");
    }
    if (kind == Planted::folder_with_files) {
        int moved = 0;
        // A cleared folder must reappear exactly once beside the name, as name.moved-<suffix>,
        // with its note inside.
        for (const auto& e : fs::directory_iterator(at.parent_path()))
            if (e.path().filename().string().starts_with(at.filename().string() + ".moved-")) {
                ++moved;
                EXPECT_TRUE(fs::exists(e.path() / "note"));
            }
        EXPECT_EQ(moved, 1);
    }
}

TEST_F(OneInstance, WhateverIsAtTheLocksNameStillLetsOnlyOneApplicationRun) {
    // Every kind except a regular file is planted. The check below then requires that the name
    // ends up a regular file.
    for (Planted kind : {Planted::dangling_link, Planted::link_to_a_file, Planted::fifo, Planted::empty_folder,
                         Planted::folder_with_files, Planted::socket}) {
        SCOPED_TRACE(name_of(kind));
        // Both folders are rebuilt for each kind, so moved folders and link targets from the
        // previous kind cannot be counted again.
        fs::remove_all(root / "one");
        fs::remove_all(root / "two");
        fs::create_directory(root / "one");
        fs::create_directory(root / "two");
        const fs::path at = root / "one" / "instance.lock";
        plant(kind, at, root / "two");
        ::testing::internal::CaptureStderr();
        auto first = take(folder("one"));
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(first.has_value());
        // symlink_status looks at the name itself, so a link to a regular file does not pass as
        // one.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
        EXPECT_FALSE(take(folder("one")).has_value()) << "a second start finds it held";
        expect_nothing_lost(kind, at, root / "two");
    }
}

TEST_F(OneInstance, AnEntryAtTheLocksNameOfAnotherUserStopsTheStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give an entry to another user";
    const fs::path at = root / "one" / "instance.lock";
    fs::create_symlink(root / "two" / "missing", at);
    // lchown changes the owner of the link itself; its target does not exist.
    ASSERT_EQ(::lchown(at.c_str(), 65534, 65534), 0);
    auto taken = InstanceLock::take(folder("one"));
    ASSERT_FALSE(taken);
    // The refusal must be exactly this message, and the foreign entry must stay where it is.
    EXPECT_EQ(taken.error(),
              at.string() + " is not a regular file and belongs to another user; remove it to start ZELT");
    EXPECT_TRUE(fs::is_symlink(at)) << "left as it was";
}

TEST_F(OneInstance, StartsClearingOneEntryAtOnceEndWithOneHolder) {
    const fs::path at = root / "one" / "instance.lock";
    // Repeats the race 200 times because a lost race shows up only now and then.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Removes the regular file the previous round's holder left before planting a fresh
        // dangling link.
        fs::remove(at);
        fs::create_symlink(root / "two" / "missing", at);
        constexpr int starts = 4;
        std::atomic<int> ready{0};
        // Each thread writes only its own slot. The locks stay held until the round ends, so a
        // later thread cannot take one released early.
        std::vector<std::optional<InstanceLock>> held(starts);
        std::vector<std::thread> threads;
        for (int i = 0; i < starts; ++i)
            threads.emplace_back([&, i] {
                // The busy wait lines the four threads up so their takes overlap as closely as
                // possible.
                ++ready;
                while (ready < starts) {
                }
                auto taken = InstanceLock::take(folder("one"));
                if (taken) held[i] = std::move(*taken);
            });
        for (auto& t : threads) t.join();
        // Exactly one of the four starts may come away holding the lock.
        EXPECT_EQ(std::count_if(held.begin(), held.end(), [](const auto& h) { return h.has_value(); }), 1);
    }
}

TEST_F(OneInstance, WhateverIsAtTheSocketsNameALaterStartIsStillAnswered) {
    // Unlike the lock test, a regular file is included here and a link to a file is left out.
    for (Planted kind : {Planted::empty_folder, Planted::folder_with_files, Planted::file, Planted::fifo,
                         Planted::dangling_link, Planted::socket}) {
        SCOPED_TRACE(name_of(kind));
        fs::remove_all(root / "one");
        fs::create_directory(root / "one");
        const fs::path at = root / "one" / "instance.sock";
        plant(kind, at, root / "two");
        // The lock is taken first; the listener is started under it, as in a running instance.
        auto held = take(folder("one"));
        std::atomic<int> presented{0};
        ::testing::internal::CaptureStderr();
        // Stderr is captured and dropped while the listener clears what was planted at the
        // socket's name.
        auto listening = listen_for_later_starts(folder("one"), [&] { ++presented; });
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(listening) << listening.error();
        auto asked = ask_running_to_present(folder("one"));
        EXPECT_TRUE(asked) << (asked ? "" : asked.error());
        // The count is already 1 when ask_running_to_present returns, so the ask completes only
        // after the callback has run.
        EXPECT_EQ(presented, 1);
        // Checks the moved-folder case against "one", where instance.sock was planted.
        expect_nothing_lost(kind, at, root / "two");
    }
}

// Sends bytes on the folder's socket as any program of the user could, and
// reads what comes back until the listener closes.
std::string poke(const std::string& dir, const std::string& bytes) {
    // Returns an empty answer when connect fails, just as when the listener closes without
    // replying.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir + "/instance.sock";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        // MSG_NOSIGNAL keeps a listener that has already closed from raising SIGPIPE in the test
        // process.
        if (!bytes.empty()) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buffer[64];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
    }
    ::close(fd);
    return answer;
}

TEST_F(OneInstance, ALaterStartAsksTheRunningOneToPresentItsWindow) {
    // Nothing listens in "one" yet, so the ask fails.
    EXPECT_FALSE(ask_running_to_present(folder("one"))) << "nothing listens yet";

    std::atomic<int> presented{0};
    auto held = take(folder("one"));
    // One left behind by an instance that died must not stand in the way.
    ASSERT_TRUE(listen_for_later_starts(folder("one"), [] {}));
    ASSERT_TRUE(listen_for_later_starts(folder("one"), [&] { ++presented; }));

    // Anything but the one request is dropped unanswered, and the listener goes on.
    for (const std::string& junk :
         std::vector<std::string>{"", "present", "PRESENT\n", "present\r\n", std::string(4096, 'x')}) {
        SCOPED_TRACE(junk.substr(0, 16));
        EXPECT_EQ(poke(folder("one"), junk), "");
    }
    EXPECT_EQ(presented, 0);

    auto asked = ask_running_to_present(folder("one"));
    EXPECT_TRUE(asked) << (asked ? "" : asked.error());
    EXPECT_EQ(presented, 1);
    // The exact request is "present\n", the reply is "ok\n", and each accepted request runs the
    // callback once.
    EXPECT_EQ(poke(folder("one"), "present\n"), "ok\n");
    EXPECT_EQ(presented, 2);
    // "two" has no listener, so asking there fails.
    EXPECT_FALSE(ask_running_to_present(folder("two")));
}

TEST_F(OneInstance, APeerThatSaysNothingDoesNotHoldTheListenerLong) {
    auto held = take(folder("one"));
    std::atomic<int> presented{0};
    ASSERT_TRUE(listen_for_later_starts(folder("one"), [&] { ++presented; }));
    // The silent peer connects before the ask and stays open through it, so the listener meets it
    // first.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder("one") + "/instance.sock";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The asker waits two seconds; the silent peer is given up after one.
    auto asked = ask_running_to_present(folder("one"));
    EXPECT_TRUE(asked) << (asked ? "" : asked.error());
    EXPECT_EQ(presented, 1);
    ::close(silent);
}

}  // namespace
}  // namespace zelt::app

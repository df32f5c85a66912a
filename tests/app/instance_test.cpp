#include "app/instance.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directory(root / "one");
        fs::create_directory(root / "two");
    }
    void TearDown() override { fs::remove_all(root); }

    std::string folder(const std::string& name) const { return (root / name).string(); }
    std::optional<InstanceLock> take(const std::string& path) {
        auto taken = InstanceLock::take(path);
        EXPECT_TRUE(taken) << (taken ? "" : taken.error());
        return taken ? std::move(*taken) : std::nullopt;
    }

    fs::path root;
};

// A program that outlives the lock's owner unless it is killed. The parent of
// an exec goes on before the child has closed its close-on-exec descriptors:
// the child's first words say that it has.
struct Child {
    pid_t pid = -1;
    Child() {
        int words[2];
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
        EXPECT_EQ(::read(words[0], said, sizeof said), 8);
        ::close(words[0]);
    }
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = take(folder("one"));
        ASSERT_TRUE(first.has_value());
        std::optional<Child> child;
        if (c.child_started) child.emplace();
        if (c.first_released) first.reset();
        auto second = take(folder(c.second));
        EXPECT_EQ(second.has_value(), c.second_gets_it);
    }
}

TEST_F(OneInstance, AFolderThatCannotHoldTheLockSaysSo) {
    auto taken = InstanceLock::take(folder("missing"));
    ASSERT_FALSE(taken);
    EXPECT_NE(taken.error().find("missing"), std::string::npos) << taken.error();
}

// Sends bytes on the folder's socket as any program of the user could, and
// reads what comes back until the listener closes.
std::string poke(const std::string& dir, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir + "/instance.sock";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        if (!bytes.empty()) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buffer[64];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
    }
    ::close(fd);
    return answer;
}

TEST_F(OneInstance, ALaterStartAsksTheRunningOneToPresentItsWindow) {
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
    EXPECT_EQ(poke(folder("one"), "present\n"), "ok\n");
    EXPECT_EQ(presented, 2);
    EXPECT_FALSE(ask_running_to_present(folder("two")));
}

TEST_F(OneInstance, APeerThatSaysNothingDoesNotHoldTheListenerLong) {
    auto held = take(folder("one"));
    std::atomic<int> presented{0};
    ASSERT_TRUE(listen_for_later_starts(folder("one"), [&] { ++presented; }));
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

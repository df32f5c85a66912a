/*
 * Runs the service's executable as a child process for tests. The executable is started with a
 * free port, the given data directory, the test project and the key k. Its first stdout line is
 * read to find the port it actually bound. Destroying the helper sends SIGTERM and reaps the
 * child.
 */
#pragma once
// Test helper: the service's executable in a process of its own, on a free
// loopback port, stopped with the helper.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud_client.hpp"

extern char** environ;

namespace zelt::local_cloud::testing {

class CloudProcess {
public:
    explicit CloudProcess(const std::string& data_dir) {
        const std::string exe = ZELT_LOCAL_CLOUD_EXE;
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout goes into the pipe, and the child drops its copy of the read end.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // Port 0 lets the service pick a free port. The port it reports is then parsed from its
        // first line.
        std::vector<std::string> args = {exe,         "--port",  "0",         "--data", data_dir,
                                         "--project", k_project, "--api-key", "k"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start " + exe);
        }
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(out[0]);
        std::smatch m;
        if (!std::regex_search(line, m, std::regex(R"(127\.0\.0\.1:(\d+))")))
            throw std::runtime_error("no port: " + line);
        m_port = std::stoi(m[1]);
    }
    ~CloudProcess() { kill(SIGTERM); }
    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    void kill(int signal) {
        // m_pid is set to -1 after reaping, so later calls, including the destructor's, do
        // nothing.
        if (m_pid <= 0) return;
        ::kill(m_pid, signal);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace zelt::local_cloud::testing

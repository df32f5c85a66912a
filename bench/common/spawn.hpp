#pragma once
// Runs a program straight from its argument list (no shell between), output
// to /dev/null unless asked for, and waits: what a peer program costs, and
// nothing more.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace zelt::bench {

enum class Output { discarded, shown };

// The program's exit status, or -1 when it could not start or did not exit.
inline int exit_status_of(const std::vector<std::string>& argv, Output output = Output::discarded) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == Output::discarded) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when the program ran and exited with status 0.
inline bool run_program(const std::vector<std::string>& argv) { return exit_status_of(argv) == 0; }

inline bool have_program(const std::string& name) { return run_program({"sh", "-c", "command -v " + name}); }

}  // namespace zelt::bench

#pragma once
// Folders and files of the application's own data: only the user it runs as
// may read them. Missing folders above are made as any program would make them.
#include <sys/types.h>

#include <optional>
#include <string>

#include "lib/result.hpp"

namespace zelt {

// Makes path (and missing parents) a folder of mode 0700; an existing folder
// of ours that is wider is narrowed to it.
Status make_private_directory(const std::string& path);

// Sets the umask to 077 for the rest of the process and keeps the one it
// replaces as the user's. Called first thing in main, before any thread: the
// umask is the whole process's, and the WebKit processes the shell starts
// inherit it, so everything they keep in the webview's store is private too.
// Toggling it later would race with other threads and with those starts.
void adopt_private_umask();

// The umask the user started us with, for what we write at the user's own
// paths and for the programs we start for the user; none when
// adopt_private_umask never ran, and then the process's umask is the user's.
// Safe to call between fork and exec.
std::optional<mode_t> user_umask();

}  // namespace zelt

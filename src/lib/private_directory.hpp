#pragma once
// Folders of the application's own data: only the user it runs as may enter
// them. Missing folders above are made as any program would make them.
#include <string>

#include "lib/result.hpp"

namespace zelt {

// Makes path (and missing parents) a folder of mode 0700; an existing folder
// of ours that is wider is narrowed to it.
Status make_private_directory(const std::string& path);

// Sets the process's umask to 077 while it lives, for files a library creates
// itself with the default modes; the umask is the whole process's, so keep it
// short and around what creates them.
class PrivateFileMask {
public:
    PrivateFileMask();
    ~PrivateFileMask();
    PrivateFileMask(const PrivateFileMask&) = delete;
    PrivateFileMask& operator=(const PrivateFileMask&) = delete;

private:
    unsigned m_previous;
};

}  // namespace zelt

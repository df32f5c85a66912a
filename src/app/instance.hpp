#pragma once
// One running application per data folder: two would run two account services
// over one store and two webviews over one webview profile. The first start
// holds a lock in the folder for its whole life and listens beside it; a later
// start on the same folder asks it to bring its window forward, then ends.
#include <functional>
#include <optional>
#include <string>

#include "lib/result.hpp"
#include "lib/unique_fd.hpp"

namespace zelt::app {

// The folder's lock: an exclusive flock on a file inside it. The kernel drops
// it when the process ends, however it ends, so a crash leaves nothing stale;
// the descriptor is close-on-exec, so no program we start keeps it after us.
class InstanceLock {
public:
    // The lock, or none when another process holds it; an error when the lock
    // file cannot be opened or locked at all.
    static Result<std::optional<InstanceLock>> take(const std::string& data_dir);

private:
    explicit InstanceLock(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd;
};

// Takes later starts' requests on a socket in the data folder, on a thread of
// its own, for the life of the process. Each connection of the same user may
// ask once, with a few bytes, and present runs on that thread for it. Call
// only while holding the folder's lock: it replaces whatever socket was left.
Status listen_for_later_starts(const std::string& data_dir, std::function<void()> present);

// A later start's request: ok once the running application said it brings its
// window forward; an error when none answered in time.
Status ask_running_to_present(const std::string& data_dir);

}  // namespace zelt::app

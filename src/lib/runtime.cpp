#include "lib/runtime.hpp"

#include <algorithm>
#include <thread>

namespace zelt {

asio::thread_pool& shared_runtime() {
    // Never destroyed: tasks may still be running when the process exits.
    static auto* pool = new asio::thread_pool(std::max(4u, std::thread::hardware_concurrency()));
    return *pool;
}

}  // namespace zelt

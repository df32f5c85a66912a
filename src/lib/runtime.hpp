#pragma once
// The shared multi-threaded runtime for asynchronous commands: created on first
// use, lives until the process ends. Bodies that wait (polling, dialogs) use
// timers on its executor rather than holding a thread.
#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

namespace zelt {

asio::thread_pool& shared_runtime();
inline asio::any_io_executor runtime_executor() { return shared_runtime().get_executor(); }

}  // namespace zelt

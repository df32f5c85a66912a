/*
 * Runs a coroutine on the shared runtime executor and blocks the calling thread until it finishes.
 * deliver_to wraps the work and moves its value or exception into a promise that run_awaitable
 * waits on. The promise is shared, so it stays alive for the coroutine even after the caller has
 * timed out.
 */
#pragma once
// Runs a coroutine on the shared runtime and waits for what it answers.
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "lib/runtime.hpp"

namespace zelt::fakes {

template <class T>
asio::awaitable<void> deliver_to(asio::awaitable<T> work, std::shared_ptr<std::promise<T>> promise) {
    try {
        promise->set_value(co_await std::move(work));
    } catch (...) {
        promise->set_exception(std::current_exception());
    }
}

template <class T>
T run_awaitable(asio::awaitable<T> work, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    asio::co_spawn(zelt::runtime_executor(), deliver_to(std::move(work), promise), asio::detached);
    // On timeout the detached coroutine keeps running; only the caller stops waiting.
    if (future.wait_for(limit) != std::future_status::ready) throw std::runtime_error("coroutine did not finish");
    return future.get();
}

}  // namespace zelt::fakes

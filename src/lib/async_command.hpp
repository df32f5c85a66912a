#pragma once
// An asynchronous command whose body is a coroutine on the shared runtime. The
// arguments are decoded there, a decoding failure is the answer, and an
// exception the body lets out becomes its error text: every request is answered
// exactly once, whatever the body does.
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "lib/commands.hpp"
#include "lib/runtime.hpp"

namespace zelt {

namespace detail {

template <class Decode, class Body>
asio::awaitable<void> answer_coroutine_command(Invocation inv, Responder respond, Decode decode, Body body) {
    std::optional<CommandResult> answer;
    try {
        auto args = decode(inv);
        if (!args)
            answer = std::move(args).take_error();
        else
            answer = co_await body(std::move(*args));
    } catch (const std::exception& e) {
        answer = fail(e.what());
    }
    respond(std::move(*answer));
}

}  // namespace detail

// decode: (const Invocation&) -> Result<Args>; body: (Args) -> asio::awaitable<CommandResult>.
// Both are copied into every request, so whatever they capture must outlive the table.
template <class Decode, class Body>
void add_coroutine_command(CommandTable& table, std::string name, Decode decode, Body body) {
    table.add_async(std::move(name), [decode, body](Invocation inv, Responder respond) {
        asio::co_spawn(runtime_executor(),
                       detail::answer_coroutine_command(std::move(inv), std::move(respond), decode, body),
                       asio::detached);
    });
}

}  // namespace zelt

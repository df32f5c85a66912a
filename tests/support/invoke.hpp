/*
 * Gives each test its own `RecordingHost` behind an `ApplicationHandle`, and a `SharedState` that
 * manages that handle. It then sends one named command through a `CommandTable` and blocks until
 * the reply callback delivers a `CommandResult`. `call` wraps plain JSON arguments, while
 * `call_with` takes prepared `Arguments`. Both return `nullopt` when the table refuses the name,
 * and throw if no answer comes within 60 seconds.
 */
#pragma once
// Runs one request through a command table and waits for its answer.
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

#include "lib/commands.hpp"
#include "support/recording_host.hpp"

namespace zelt::testing {

struct Invoker {
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    ApplicationHandle app{host};
    // `state` is initialised after `app` because members are built in declaration order, and this
    // lambda hands `app` to `manage`.
    std::shared_ptr<SharedState> state = [this] {
        auto s = std::make_shared<SharedState>();
        s->manage(app);
        return s;
    }();

    // nullopt when no command has that name.
    std::optional<CommandResult> call(const CommandTable& table, const std::string& name, nlohmann::json args,
                                      bool raw_bytes = false) {
        return call_with(table, name, Arguments{std::move(args), raw_bytes});
    }

    std::optional<CommandResult> call_with(const CommandTable& table, const std::string& name, Arguments args) {
        // The promise is shared with the callback so it stays alive even if the answer arrives
        // after this call has given up waiting and thrown.
        auto promise = std::make_shared<std::promise<CommandResult>>();
        auto future = promise->get_future();
        Invocation inv{name, std::move(args), app, state};
        if (!table.dispatch(std::move(inv), [promise](CommandResult r) { promise->set_value(std::move(r)); }))
            return std::nullopt;
        if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            throw std::runtime_error("command " + name + " did not answer");
        return future.get();
    }
};

}  // namespace zelt::testing

#pragma once
// The command table and its dispatcher. Units register their handlers; the
// dispatcher compares a requested name with the table in registration order.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/application_handle.hpp"
#include "lib/arguments.hpp"
#include "lib/result.hpp"
#include "lib/shared_state.hpp"

namespace zelt {

// A command's answer: its value as JSON, or one error text. Ordered, since
// result records keep their fields in declaration order on the wire.
using CommandResult = Result<nlohmann::ordered_json>;

// Called exactly once with the answer, from whichever thread finished the work.
using Responder = std::function<void(CommandResult)>;

// One request with everything a body may need; owns its data so it can move to
// a runtime thread.
struct Invocation {
    std::string command;
    Arguments args;
    ApplicationHandle app;               // the application handle of the running application
    std::shared_ptr<SharedState> state;  // shared state registered by the setup step

    ArgumentReader reader() const { return ArgumentReader(command, args); }
};

using SyncHandler = std::function<CommandResult(const Invocation&)>;
// Runs on a runtime thread; answers through the responder, possibly later.
using AsyncHandler = std::function<void(Invocation, Responder)>;

class CommandTable {
public:
    void add_sync(std::string name, SyncHandler handler);
    void add_async(std::string name, AsyncHandler handler);

    bool contains(std::string_view name) const;
    bool is_asynchronous(std::string_view name) const;
    std::vector<std::string> names() const;

    // Answers through respond and returns true when a command of that name
    // exists; returns false (and never calls respond) otherwise. Synchronous
    // commands answer before this returns; asynchronous ones are handed to the
    // shared runtime at once.
    bool dispatch(Invocation invocation, Responder respond) const;

private:
    struct Entry {
        std::string name;
        SyncHandler sync;
        AsyncHandler async;
    };
    void insert(Entry entry);
    std::vector<Entry> m_entries;
};

// The answer the shell gives for a name no command has.
std::string command_not_found_text(std::string_view name);

// The shared handle the setup step registered; the running application's own
// handle stands in where no setup step ran (headless tools).
ApplicationHandle shared_application_handle(const Invocation& inv);

}  // namespace zelt

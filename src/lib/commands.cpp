/*
 * Keeps the commands in a vector in registration order and finds a name by linear search. Names
 * are unique, because inserting one that is already taken throws. dispatch runs a synchronous
 * handler on the calling thread and answers at once; for an asynchronous one it moves the
 * invocation and responder into a task posted to the shared runtime, and the handler takes
 * ownership of both there.
 */
#include "lib/commands.hpp"

#include <algorithm>
#include <stdexcept>

#include <asio/post.hpp>

#include "lib/runtime.hpp"

namespace zelt {

void CommandTable::insert(Entry entry) {
    // Throwing std::logic_error here guarantees that no lookup ever sees two entries with one
    // name.
    if (contains(entry.name)) throw std::logic_error("command registered twice: " + entry.name);
    m_entries.push_back(std::move(entry));
}

void CommandTable::add_sync(std::string name, SyncHandler handler) {
    // Each entry has exactly one of its two handlers set, and the empty one is what tells dispatch
    // and is_asynchronous which kind the entry is.
    insert(Entry{std::move(name), std::move(handler), {}});
}

void CommandTable::add_async(std::string name, AsyncHandler handler) {
    insert(Entry{std::move(name), {}, std::move(handler)});
}

bool CommandTable::contains(std::string_view name) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == name; });
}

// Returns false both for synchronous commands and for names that are not registered.
bool CommandTable::is_asynchronous(std::string_view name) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& e) { return e.name == name && static_cast<bool>(e.async); });
}

ApplicationHandle shared_application_handle(const Invocation& inv) {
    if (inv.state) {
        if (auto h = inv.state->get<ApplicationHandle>()) return *h;
    }
    return inv.app;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& e : m_entries) out.push_back(e.name);
    return out;
}

bool CommandTable::dispatch(Invocation invocation, Responder respond) const {
    for (const auto& entry : m_entries) {
        if (entry.name != invocation.command) continue;
        if (entry.sync) {
            respond(entry.sync(invocation));
        } else {
            // The invocation and responder are moved into the task, so this branch is their last
            // use here. The handler is copied, because the table keeps its own.
            asio::post(shared_runtime(),
                       [handler = entry.async, inv = std::move(invocation), respond = std::move(respond)]() mutable {
                           handler(std::move(inv), std::move(respond));
                       });
        }
        return true;
    }
    // With no match, respond is never called and the caller gives the answer, for example
    // command_not_found_text.
    return false;
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace zelt

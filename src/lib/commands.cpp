#include "lib/commands.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <asio/post.hpp>

#include "lib/runtime.hpp"

namespace zelt {
namespace {

struct KnownCommand {
    std::string_view name;
    bool asynchronous;
};

// The order in which requested names are compared, and how each one runs.
constexpr std::array<KnownCommand, 11> command_order = {{
    {"greet", false},
    {"encrypt_text", false},
    {"decrypt_text", false},
    {"scan_image_metadata", false},
    {"strip_image_metadata", false},
    {"scan_url", true},
    {"scan_file", true},
    {"chat_with_ai", true},
    {"save_diagram", true},
    {"write_to_pty", false},
    {"resize_pty", false},
}};

const KnownCommand& known(std::string_view name) {
    auto it = std::find_if(command_order.begin(), command_order.end(),
                           [&](const KnownCommand& c) { return c.name == name; });
    if (it == command_order.end()) throw std::logic_error("unknown command registered: " + std::string(name));
    return *it;
}

std::size_t rank(std::string_view name) { return static_cast<std::size_t>(&known(name) - command_order.data()); }

}  // namespace

void CommandTable::insert(Entry entry) {
    if (contains(entry.name)) throw std::logic_error("command registered twice: " + entry.name);
    if (known(entry.name).asynchronous != static_cast<bool>(entry.async))
        throw std::logic_error("command registered with the wrong kind: " + entry.name);
    auto r = rank(entry.name);
    auto pos = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return rank(e.name) > r; });
    m_entries.insert(pos, std::move(entry));
}

void CommandTable::add_sync(std::string name, SyncHandler handler) {
    insert(Entry{std::move(name), std::move(handler), {}});
}

void CommandTable::add_async(std::string name, AsyncHandler handler) {
    insert(Entry{std::move(name), {}, std::move(handler)});
}

bool CommandTable::contains(std::string_view name) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == name; });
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
            asio::post(shared_runtime(), [handler = entry.async, inv = std::move(invocation),
                                          respond = std::move(respond)]() mutable {
                handler(std::move(inv), std::move(respond));
            });
        }
        return true;
    }
    return false;
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace zelt

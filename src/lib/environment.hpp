#pragma once
// The process environment as units see it, so a test can hand a unit an
// environment of its own instead of changing the process's.
#include <optional>
#include <string>

namespace zelt {

class Environment {
public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> get(const std::string& name) const = 0;
    // Sets the variable only when it is not set yet.
    virtual void set_if_unset(const std::string& name, const std::string& value) = 0;
};

// The real one. Its reads and writes are serialised with each other (getenv
// and setenv are not safe together); code that calls getenv itself is not.
Environment& process_environment();

}  // namespace zelt

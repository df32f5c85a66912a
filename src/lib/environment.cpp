/*
 * Serves the process environment through the Environment interface, with one mutex keeping its own
 * getenv and setenv calls apart.
 */
#include "lib/environment.hpp"

#include <cstdlib>
#include <mutex>

namespace zelt {
namespace {

class ProcessEnvironment final : public Environment {
public:
    // The value is copied while the lock is held, because a later setenv may invalidate the
    // pointer that getenv returned.
    std::optional<std::string> get(const std::string& name) const override {
        std::lock_guard lock(m_mutex);
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    }
    void set_if_unset(const std::string& name, const std::string& value) override {
        // The final 0 tells setenv to keep any existing value.
        std::lock_guard lock(m_mutex);
        ::setenv(name.c_str(), value.c_str(), 0);
    }

private:
    mutable std::mutex m_mutex;
};

}  // namespace

Environment& process_environment() {
    static ProcessEnvironment env;
    return env;
}

}  // namespace zelt

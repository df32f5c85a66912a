#pragma once
// An environment of a test's own, so nothing a test sets reaches the process.
#include <map>
#include <string>

#include "lib/environment.hpp"

namespace zelt::testing {

class MapEnvironment final : public Environment {
public:
    MapEnvironment() = default;
    explicit MapEnvironment(std::map<std::string, std::string> variables) : vars(std::move(variables)) {}

    std::map<std::string, std::string> vars;

    std::optional<std::string> get(const std::string& name) const override {
        auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional(it->second);
    }
    void set_if_unset(const std::string& name, const std::string& value) override { vars.emplace(name, value); }
};

}  // namespace zelt::testing

#pragma once
// What the page of the main window may ask of the shell and its plug-ins. The
// application's own commands are not subject to it.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace zelt::shell {

class Capability {
public:
    // {"origin", "windows", "permissions": {module: [operation...]}, "scopes": {"opener:open_url": [glob...]}}
    static Result<Capability> parse(const nlohmann::json& doc);

    // name is the page's full request name, "plugin:<module>|<operation>".
    bool allows(std::string_view name) const;
    bool url_in_opener_scope(std::string_view url) const;
    bool covers_window(std::string_view label) const;
    // Every granted operation by its full request name.
    const std::set<std::string, std::less<>>& operations() const noexcept { return m_operations; }

private:
    std::set<std::string, std::less<>> m_operations;  // "plugin:dialog|open"
    std::vector<std::string> m_url_scope;
    std::vector<std::string> m_windows;
};

std::string not_allowed_by_acl_text(std::string_view name);

// "*" matches any run of characters, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace zelt::shell

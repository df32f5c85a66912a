/*
 * Parses a capability document into three grant lists (page request names, glob patterns of
 * addresses the opener may open, and window labels) and answers lookups against them. Only
 * "permissions" is required and strictly checked; a missing or misshapen "scopes" or "windows"
 * entry, or a non-text item inside them, is skipped rather than rejected. Request names are stored
 * in their full form, so allows must be asked with "plugin:<module>|<operation>".
 */
#include "shell/capability.hpp"

#include <algorithm>

namespace zelt::shell {

Result<Capability> Capability::parse(const nlohmann::json& doc) {
    if (!doc.is_object() || !doc.contains("permissions") || !doc["permissions"].is_object())
        return fail("capability: \"permissions\" must be an object");
    Capability c;
    for (const auto& [module, ops] : doc["permissions"].items()) {
        if (!ops.is_array()) return fail("capability: permissions of " + module + " must be a list");
        for (const auto& op : ops) {
            if (!op.is_string()) return fail("capability: operations of " + module + " must be texts");
            // A repeated operation collapses in the set, so {"dialog": ["open", "open"]} grants
            // "plugin:dialog|open" once.
            c.m_operations.insert("plugin:" + module + "|" + op.get<std::string>());
        }
    }
    if (auto it = doc.find("scopes"); it != doc.end() && it->is_object()) {
        if (auto s = it->find("opener:open_url"); s != it->end() && s->is_array())
            for (const auto& p : *s)
                if (p.is_string()) c.m_url_scope.push_back(p.get<std::string>());
    }
    if (auto it = doc.find("windows"); it != doc.end() && it->is_array())
        for (const auto& w : *it)
            if (w.is_string()) c.m_windows.push_back(w.get<std::string>());
    return c;
}

// The std::less<> comparator lets the set be searched with a string_view without building a
// std::string.
bool Capability::allows(std::string_view name) const { return m_operations.find(name) != m_operations.end(); }

bool Capability::url_in_opener_scope(std::string_view url) const {
    return std::any_of(m_url_scope.begin(), m_url_scope.end(),
                       [&](const std::string& pattern) { return glob_match(pattern, url); });
}

bool Capability::covers_window(std::string_view label) const {
    return std::find(m_windows.begin(), m_windows.end(), label) != m_windows.end();
}

std::string not_allowed_by_acl_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

// Example: "a*c" against "abbc": 'a' matches, the star marks text position 1, then 'c' fails on
// both 'b's, each time letting the star absorb one more character, and finally matches the last
// 'c'. An empty pattern matches only empty text.
bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matching with one backtrack point: linear in practice, no recursion.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace zelt::shell

/*
 * Classifies where a page's navigation may go. scheme_of and origin_of parse just enough of a URI
 * to compare it, and judge_navigation applies its rules in a fixed order, the first rule that
 * matches deciding.
 */
#include "shell/navigation.hpp"

#include <algorithm>
#include <cctype>

#include "lib/text.hpp"

namespace zelt::shell {

std::string scheme_of(std::string_view uri) {
    auto colon = uri.find(':');
    // No colon, or a colon in first place as in ":x", means there is no scheme.
    if (colon == std::string_view::npos || colon == 0) return "";
    auto scheme = uri.substr(0, colon);
    bool valid = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                 std::all_of(scheme.begin(), scheme.end(),
                             [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
    return valid ? ascii_lower(scheme) : "";
}

std::string origin_of(std::string_view uri) {
    auto scheme = scheme_of(uri);
    if (scheme.empty()) return "";
    auto rest = uri.substr(scheme.size() + 1);
    if (rest.substr(0, 2) != "//") return "";
    rest.remove_prefix(2);
    auto end = rest.find_first_of("/?#");
    auto authority = rest.substr(0, end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty()) return "";
    return scheme + "://" + ascii_lower(authority);
}

bool is_external_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

Navigation judge_navigation(const NavigationRequest& request, std::string_view app_origin) {
    auto scheme = scheme_of(request.uri);
    // External schemes are judged before new_window, so a gesture sends them out whether or not
    // they target a new window.
    if (is_external_scheme(scheme)) return request.user_gesture ? Navigation::open_externally : Navigation::block;
    if (request.new_window) return Navigation::block;
    // The empty check keeps a URI without an authority from matching an empty app_origin.
    if (!origin_of(request.uri).empty() && origin_of(request.uri) == app_origin) return Navigation::allow;
    if (scheme == "about" || scheme == "data" || scheme == "blob") return Navigation::allow;
    return Navigation::block;
}

}  // namespace zelt::shell

#pragma once
// Where the page may go: the main frame stays on the application's origin; web,
// mail and phone addresses go to the system's handler; other schemes are blocked.
#include <string>
#include <string_view>

namespace zelt::shell {

// "scheme://host[:port]" of an absolute URI, lower-cased; "" when it has none
// (data:, about:, mailto:).
std::string origin_of(std::string_view uri);

// The scheme before ':', lower-cased; "" when there is none.
std::string scheme_of(std::string_view uri);

bool is_external_scheme(std::string_view scheme);  // http, https, mailto, tel

enum class Navigation { allow, open_externally, block };

struct NavigationRequest {
    std::string_view uri;
    bool new_window = false;    // target "_blank", window.open
    bool user_gesture = false;  // a click or a form the user sent
};

// Frames of the page may load data:, about: and blob: documents (they get an
// opaque origin and no bridge); external addresses leave only on a user's
// gesture, new window or not, otherwise they are dropped.
Navigation judge_navigation(const NavigationRequest& request, std::string_view app_origin);

}  // namespace zelt::shell

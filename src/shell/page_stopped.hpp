#pragma once
// What the window shows in place of a page whose process kept failing: a
// self-contained page saying so, with a button that loads the page again and
// a title bar of its own, since the window has none.
#include <string>
#include <string_view>
#include <vector>

namespace zelt::shell {

// The interface speaks English and Arabic; the first of the user's languages
// (most preferred first, as GLib lists them: "ar_EG.UTF-8", "ar_EG", "ar", "C")
// that is one of them decides, else English. "en" or "ar".
std::string_view stopped_page_language(const std::vector<std::string>& languages);

// The page, in that language, in the system's light or dark scheme; its button
// goes to reload_uri, its close button to stopped_page_close_uri. No script: it
// works under any policy, and the shell does what its title bar offers.
std::string stopped_page_html(std::string_view language, std::string_view reload_uri, std::string_view origin);

// Where the close button sends the window (on the application's origin).
std::string stopped_page_close_uri(std::string_view origin);
// Whether a navigation goes there (a form adds an empty query).
bool is_stopped_page_close(std::string_view uri, std::string_view origin);

// The title bar spans the top of the page, the close button at its end (the
// right in English, the left in Arabic); the rest of the bar moves the window.
inline constexpr int stopped_page_bar_height = 40;
inline constexpr int stopped_page_close_width = 48;
enum class StoppedPageSpot { page, bar, close };
StoppedPageSpot stopped_page_spot(std::string_view language, double x, double y, int view_width);

}  // namespace zelt::shell

#pragma once
// What the window shows in place of a page whose process kept failing: a
// self-contained page saying so, with a button that loads the page again.
#include <string>
#include <string_view>
#include <vector>

namespace zelt::shell {

// The interface speaks English and Arabic; the first of the user's languages
// (most preferred first, as GLib lists them: "ar_EG.UTF-8", "ar_EG", "ar", "C")
// that is one of them decides, else English. "en" or "ar".
std::string_view stopped_page_language(const std::vector<std::string>& languages);

// The page, in that language, in the system's light or dark scheme; its button
// goes to reload_uri. No script: it works under any policy.
std::string stopped_page_html(std::string_view language, std::string_view reload_uri);

}  // namespace zelt::shell

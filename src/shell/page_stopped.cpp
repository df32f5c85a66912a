/*
 * Produces the page shown after the page process kept failing, and the helpers the shell needs to
 * act on it. stopped_page_language picks the texts from the user's language list, and
 * stopped_page_html builds a script-free document from them. The page's close button submits a GET
 * to the origin plus a fixed path, which is_stopped_page_close recognises. stopped_page_spot
 * hit-tests the pointer against the same 40-pixel bar and 48-pixel button that the style draws, so
 * the shell can drag or close the window.
 */
#include "shell/page_stopped.hpp"

#include <string>

namespace zelt::shell {
namespace {

// One language's strings; lang and dir go on the html element. All of them are written into the
// HTML unescaped.
struct Texts {
    const char* lang;
    const char* dir;
    const char* title;
    const char* body;
    const char* button;
    const char* close;
};

constexpr Texts english{"en",
                        "ltr",
                        "The page stopped unexpectedly",
                        "It stopped working several times in a row, so it was not loaded again on its own.",
                        "Load the page again",
                        "Close"};
constexpr Texts arabic{"ar",
                       "rtl",
                       "توقّفت الصفحة فجأة",
                       "توقّفت الصفحة عن العمل عدة مرات متتالية، فلم يُعِد التطبيق تحميلها تلقائيًا.",
                       "أعِد تحميل الصفحة",
                       "إغلاق"};

// Is this GLib language name (language[_territory][.codeset][@modifier]) of the language code?
bool names_language(std::string_view name, std::string_view code) {
    // "ar_EG.UTF-8" names "ar" (its rest is "_EG.UTF-8"), and so does a bare "ar"; "arn" does not,
    // because its rest starts with 'n'.
    if (!name.starts_with(code)) return false;
    name.remove_prefix(code.size());
    return name.empty() || name.front() == '_' || name.front() == '.' || name.front() == '@';
}

// The close button's path under the origin; the page's form and is_stopped_page_close both use it.
constexpr std::string_view close_path = "/.stopped/close";

// Colours of the interface's own palette; every text pair is above 4.5:1. The
// bar's and the close button's sizes are the shell's too (stopped_page_spot):
// nothing may scroll them away.
constexpr const char* style = R"(
:root { color-scheme: light dark; }
html { overflow: hidden; }
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
  background: #f8fafc; color: #0f172a; font: 16px/1.5 system-ui, "IBM Plex Sans Arabic", sans-serif; }
header { position: fixed; top: 0; left: 0; right: 0; height: 40px; display: flex; align-items: center;
  justify-content: space-between; background: #e2e8f0; color: #334155; cursor: default; user-select: none; }
header span { padding: 0 1rem; font-weight: 600; font-size: 0.875rem; letter-spacing: 0.05em; }
header form { margin: 0; }
header button { width: 48px; height: 40px; padding: 0; border-radius: 0; background: transparent; color: #334155;
  font-size: 1rem; font-weight: 400; }
header button:hover, header button:focus-visible { background: #b91c1c; color: #ffffff; outline: none; }
main { max-width: 32rem; padding: 2rem; text-align: center; }
h1 { font-size: 1.5rem; margin: 0 0 0.75rem; }
p { margin: 0 0 1.5rem; color: #334155; }
button { font: inherit; font-weight: 600; padding: 0.625rem 1.25rem; border: 0; border-radius: 0.75rem;
  background: #0369a1; color: #ffffff; cursor: pointer; }
button:focus-visible { outline: 3px solid #0f172a; outline-offset: 3px; }
@media (prefers-color-scheme: dark) {
  body { background: #020817; color: #f1f5f9; }
  p { color: #cbd5e1; }
  button { background: #22d3ee; color: #020817; }
  button:focus-visible { outline-color: #f1f5f9; }
  header { background: #0f172a; color: #cbd5e1; }
  header button { background: transparent; color: #cbd5e1; }
}
)";

}  // namespace

// The first name of either language wins: ["fr_FR", "ar_EG", "en_US"] gives "ar". "C" and other
// names match neither and are skipped.
std::string_view stopped_page_language(const std::vector<std::string>& languages) {
    for (const auto& name : languages) {
        if (names_language(name, "ar")) return "ar";
        if (names_language(name, "en")) return "en";
    }
    return "en";
}

std::string stopped_page_html(std::string_view language, std::string_view reload_uri, std::string_view origin) {
    // Any code other than "ar" gets the English texts.
    const Texts& t = language == "ar" ? arabic : english;
    std::string html;
    html += "<!DOCTYPE html>\n<html lang=\"";
    html += t.lang;
    html += "\" dir=\"";
    html += t.dir;
    html +=
        "\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
        "<title>";
    html += t.title;
    html += "</title><style>";
    html += style;
    html += "</style></head><body><header><span>ZELT</span><form method=\"get\" action=\"";
    html += stopped_page_close_uri(origin);
    html += "\"><button type=\"submit\" aria-label=\"";
    html += t.close;
    html += "\" title=\"";
    html += t.close;
    html += "\">\u2715</button></form></header><main role=\"alert\"><h1>";
    html += t.title;
    html += "</h1><p>";
    html += t.body;
    html += "</p><form method=\"get\" action=\"";
    // reload_uri is inserted as given, as is the origin in the close form's action.
    html += reload_uri;
    // autofocus lets Enter reload the page without a click.
    html += "\"><button type=\"submit\" autofocus>";
    html += t.button;
    html += "</button></form></main></body></html>\n";
    return html;
}

// Origin "O" gives "O/.stopped/close".
std::string stopped_page_close_uri(std::string_view origin) {
    std::string uri(origin);
    uri += close_path;
    return uri;
}

// Checks are plain text prefixes. Only origin plus close_path matches, either bare or with the
// lone "?" that a GET form without named fields appends; another query, a fragment or a longer
// path does not.
bool is_stopped_page_close(std::string_view uri, std::string_view origin) {
    if (!uri.starts_with(origin)) return false;
    uri.remove_prefix(origin.size());
    if (!uri.starts_with(close_path)) return false;
    uri.remove_prefix(close_path.size());
    return uri.empty() || uri == "?";
}

StoppedPageSpot stopped_page_spot(std::string_view language, double x, double y, int view_width) {
    // Points above or below the bar, or outside the view's width, belong to the page.
    if (y < 0 || y >= stopped_page_bar_height || x < 0 || x >= view_width) return StoppedPageSpot::page;
    // The button sits at the line's end. With view_width 800, English x 760 is past 752 and
    // closes, Arabic x 20 is under 48 and closes, and x 400 is bar in both.
    const bool at_end = language == "ar" ? x < stopped_page_close_width : x >= view_width - stopped_page_close_width;
    return at_end ? StoppedPageSpot::close : StoppedPageSpot::bar;
}

}  // namespace zelt::shell

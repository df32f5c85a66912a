#include "shell/page_stopped.hpp"

namespace zelt::shell {
namespace {

struct Texts {
    const char* lang;
    const char* dir;
    const char* title;
    const char* body;
    const char* button;
};

constexpr Texts english{"en", "ltr", "The page stopped unexpectedly",
                        "It stopped working several times in a row, so it was not loaded again on its own.",
                        "Load the page again"};
constexpr Texts arabic{"ar", "rtl", "توقّفت الصفحة فجأة",
                       "توقّفت الصفحة عن العمل عدة مرات متتالية، فلم يُعِد التطبيق تحميلها تلقائيًا.", "أعِد تحميل الصفحة"};

// Is this GLib language name (language[_territory][.codeset][@modifier]) of the language code?
bool names_language(std::string_view name, std::string_view code) {
    if (!name.starts_with(code)) return false;
    name.remove_prefix(code.size());
    return name.empty() || name.front() == '_' || name.front() == '.' || name.front() == '@';
}

// Colours of the interface's own palette; every text pair is above 4.5:1.
constexpr const char* style = R"(
:root { color-scheme: light dark; }
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
  background: #f8fafc; color: #0f172a; font: 16px/1.5 system-ui, "IBM Plex Sans Arabic", sans-serif; }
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
}
)";

}  // namespace

std::string_view stopped_page_language(const std::vector<std::string>& languages) {
    for (const auto& name : languages) {
        if (names_language(name, "ar")) return "ar";
        if (names_language(name, "en")) return "en";
    }
    return "en";
}

std::string stopped_page_html(std::string_view language, std::string_view reload_uri) {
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
    html += "</style></head><body><main role=\"alert\"><h1>";
    html += t.title;
    html += "</h1><p>";
    html += t.body;
    html += "</p><form method=\"get\" action=\"";
    html += reload_uri;
    html += "\"><button type=\"submit\" autofocus>";
    html += t.button;
    html += "</button></form></main></body></html>\n";
    return html;
}

}  // namespace zelt::shell

/*
 * Checks the capability document that ships with the shell, parsed from generated_capability(). It
 * must grant exactly the listed plugin operations, admit only web, mail and phone addresses to the
 * opener, and cover only the main window. Malformed capability documents must be refused,
 * glob_match must stay quick on patterns with many stars, and build_context must carry the
 * generated app config's identity and window settings. Each test parses its own Capability through
 * shipped(), so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/capability.hpp"
#include "shell/context.hpp"

namespace zelt::shell {
namespace {

// A parse failure is recorded as a test failure together with the parser's error text, which is
// only built when parsing failed.
Capability shipped() {
    auto cap = Capability::parse(nlohmann::json::parse(generated_capability()));
    EXPECT_TRUE(cap) << (cap ? "" : cap.error());
    // Moves the parsed value out of the result, so each test owns its own Capability.
    return std::move(*cap);
}

TEST(Capability, TheShippedOneGrantsExactlyTheListedOperations) {
    // Module name to the operations it grants; each pair becomes one command name of the form
    // "plugin:<module>|<operation>", for example dialog and open give "plugin:dialog|open".
    const std::map<std::string, std::vector<std::string>> granted = {
        {"app",
         {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener"}},
        {"event", {"listen", "unlisten", "emit", "emit_to"}},
        {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
        {"menu",
         {"new",
          "append",
          "prepend",
          "insert",
          "remove",
          "remove_at",
          "items",
          "get",
          "popup",
          "create_default",
          "set_as_app_menu",
          "set_as_window_menu",
          "text",
          "set_text",
          "is_enabled",
          "set_enabled",
          "set_accelerator",
          "set_as_windows_menu_for_nsapp",
          "set_as_help_menu_for_nsapp",
          "is_checked",
          "set_checked",
          "set_icon"}},
        {"path",
         {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
        {"resources", {"close"}},
        {"tray",
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
          "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
        {"webview",
         {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools", "create_webview_window"}},
        {"window",
         {"get_all_windows",
          "scale_factor",
          "inner_position",
          "outer_position",
          "inner_size",
          "outer_size",
          "is_fullscreen",
          "is_minimized",
          "is_maximized",
          "is_focused",
          "is_decorated",
          "is_resizable",
          "is_maximizable",
          "is_minimizable",
          "is_closable",
          "is_visible",
          "is_enabled",
          "title",
          "current_monitor",
          "primary_monitor",
          "monitor_from_point",
          "available_monitors",
          "cursor_position",
          "theme",
          "is_always_on_top",
          "internal_toggle_maximize",
          "center",
          "close",
          "create",
          "minimize",
          "set_maximizable",
          "set_resizable",
          "set_size",
          "set_title",
          "start_dragging",
          "toggle_maximize"}},
        {"dialog", {"message", "open", "save"}},
        {"opener", {"open_url", "reveal_item_in_dir"}},
    };
    // An ordered set, so comparing it with operations() does not depend on the order in which
    // modules or operations are listed above.
    std::set<std::string, std::less<>> expected;
    for (const auto& [module, operations] : granted)
        for (const auto& op : operations) expected.insert("plugin:" + module + "|" + op);

    auto cap = shipped();
    // Exact equality, so a grant missing from the document fails here, and so does an extra grant
    // the list does not name.
    EXPECT_EQ(cap.operations(), expected);
    for (const auto& name : expected) EXPECT_TRUE(cap.allows(name)) << name;
    // Matching is exact: a name outside the grant, a module in another case, a trailing space, an
    // empty module or operation, a bare command and the empty string are all refused.
    for (const char* name :
         {"plugin:opener|open_path", "plugin:window|set_fullscreen", "plugin:shell|execute", "plugin:dialog|ask",
          "plugin:Dialog|open", "plugin:dialog|open ", "plugin:dialog|", "plugin:|open", "greet", "plugin:", ""})
        EXPECT_FALSE(cap.allows(name)) << name;
    EXPECT_TRUE(cap.covers_window("main"));
    EXPECT_FALSE(cap.covers_window("other"));
    // The refusal text names the whole command, with its plugin prefix.
    EXPECT_EQ(not_allowed_by_acl_text("plugin:opener|open_path"), "Command plugin:opener|open_path not allowed by ACL");
}

TEST(Capability, OpenerScopeTakesWebMailAndPhoneAddressesOnly) {
    auto cap = shipped();
    // Accepted: http and https with any host, port, path or query, and also mailto and tel.
    for (const char* url : {"https://example.com/a?b", "http://127.0.0.1:8080/", "mailto:a@b.c", "tel:+123"})
        EXPECT_TRUE(cap.url_in_opener_scope(url)) << url;
    // Refused: file, javascript and ftp; a scheme that only ends in "https"; "https:" without
    // "//"; the empty string; and the app's own zelt scheme.
    for (const char* url :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "xhttps://x", "https:x", "", "zelt://localhost/"})
        EXPECT_FALSE(cap.url_in_opener_scope(url)) << url;
}

TEST(Capability, RejectsMalformedDocuments) {
    // Refused in turn: a top-level array, an object without permissions, permissions as an array,
    // a module whose value is a string rather than a list, and a list holding a number.
    for (const char* doc : {R"([])", R"({})", R"({"permissions": []})", R"({"permissions": {"dialog": "open"}})",
                            R"({"permissions": {"dialog": [1]}})"})
        EXPECT_FALSE(Capability::parse(nlohmann::json::parse(doc))) << doc;
}

TEST(Glob, MatchesStarsAnywhereWithoutBacktrackingBlowUp) {
    EXPECT_TRUE(glob_match("*", ""));
    EXPECT_TRUE(glob_match("a*c", "abbbc"));
    EXPECT_TRUE(glob_match("*.js", "x.js"));
    // The pattern must match the whole text, not just a prefix, so the trailing 'd' makes this
    // false.
    EXPECT_FALSE(glob_match("a*c", "abcd"));
    EXPECT_FALSE(glob_match("abc", "ab"));
    std::string long_a(5000, 'a');
    // Five thousand 'a's with no 'b' and five stars: a matcher that backtracks over every way of
    // splitting the text among the stars would try a huge number of splits before answering false.
    EXPECT_FALSE(glob_match("*a*a*a*a*a*b", long_a));
}

TEST(GeneratedContext, CarriesTheConfiguredWindowAndIdentity) {
    // The asset table is empty because only the configuration and identity are checked here, not
    // any served file.
    auto ctx = build_context(nlohmann::json::parse(generated_app_config()),
                             nlohmann::json::parse(generated_capability()), AssetTable{});
    ASSERT_TRUE(ctx) << ctx.error();
    EXPECT_EQ(ctx->identity.product_name, "ZELT");
    EXPECT_EQ(ctx->identity.version, "2.0.0");
    EXPECT_EQ(ctx->identity.identifier, "com.zelt.app");
    EXPECT_EQ(ctx->origin, "zelt://localhost");
    const auto& w = ctx->window;
    EXPECT_EQ(w.title, "ZELT - Security Dashboard");
    // Width, height and both minimums are compared in one assertion, so a failure shows all four
    // values together.
    EXPECT_EQ(std::tie(w.width, w.height, w.min_width, w.min_height), std::make_tuple(1200, 800, 600, 700));
    EXPECT_TRUE(w.center);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.resizable);
}

}  // namespace
}  // namespace zelt::shell

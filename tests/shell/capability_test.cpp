#include <gtest/gtest.h>

#include "shell/capability.hpp"
#include "shell/context.hpp"

namespace zelt::shell {
namespace {

Capability shipped() {
    auto cap = Capability::parse(nlohmann::json::parse(generated_capability()));
    EXPECT_TRUE(cap) << (cap ? "" : cap.error());
    return std::move(*cap);
}

TEST(Capability, TheShippedOneGrantsExactlyTheListedOperations) {
    auto cap = shipped();
    EXPECT_EQ(cap.size(), 104u);
    for (const char* name : {"plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save", "plugin:opener|open_url",
                             "plugin:opener|reveal_item_in_dir", "plugin:window|start_dragging",
                             "plugin:window|toggle_maximize", "plugin:event|listen", "plugin:path|join",
                             "plugin:webview|create_webview_window"})
        EXPECT_TRUE(cap.allows(name)) << name;
    for (const char* name : {"plugin:opener|open_path", "plugin:window|set_fullscreen", "plugin:shell|execute",
                             "plugin:dialog|ask", "plugin:Dialog|open", "plugin:dialog|open ", "greet", "plugin:", ""})
        EXPECT_FALSE(cap.allows(name)) << name;
    EXPECT_TRUE(cap.covers_window("main"));
    EXPECT_EQ(not_allowed_by_acl_text("plugin:opener|open_path"), "Command plugin:opener|open_path not allowed by ACL");
}

TEST(Capability, OpenerScopeTakesWebMailAndPhoneAddressesOnly) {
    auto cap = shipped();
    for (const char* url : {"https://example.com/a?b", "http://127.0.0.1:8080/", "mailto:a@b.c", "tel:+123"})
        EXPECT_TRUE(cap.url_in_opener_scope(url)) << url;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "xhttps://x", "https:x", "", "zelt://localhost/"})
        EXPECT_FALSE(cap.url_in_opener_scope(url)) << url;
}

TEST(Capability, RejectsMalformedDocuments) {
    for (const char* doc : {R"([])", R"({})", R"({"permissions": []})", R"({"permissions": {"dialog": "open"}})",
                            R"({"permissions": {"dialog": [1]}})"})
        EXPECT_FALSE(Capability::parse(nlohmann::json::parse(doc))) << doc;
}

TEST(Glob, MatchesStarsAnywhereWithoutBacktrackingBlowUp) {
    EXPECT_TRUE(glob_match("*", ""));
    EXPECT_TRUE(glob_match("a*c", "abbbc"));
    EXPECT_TRUE(glob_match("*.js", "x.js"));
    EXPECT_FALSE(glob_match("a*c", "abcd"));
    EXPECT_FALSE(glob_match("abc", "ab"));
    std::string long_a(5000, 'a');
    EXPECT_FALSE(glob_match("*a*a*a*a*a*b", long_a));
}

TEST(GeneratedContext, CarriesTheConfiguredWindowAndIdentity) {
    auto ctx = build_context(nlohmann::json::parse(generated_app_config()), nlohmann::json::parse(generated_capability()),
                             AssetTable{});
    ASSERT_TRUE(ctx) << ctx.error();
    EXPECT_EQ(ctx->identity.product_name, "ZELT");
    EXPECT_EQ(ctx->identity.version, "2.0.0");
    EXPECT_EQ(ctx->identity.identifier, "com.zelt.app");
    EXPECT_EQ(ctx->origin, "zelt://localhost");
    const auto& w = ctx->window;
    EXPECT_EQ(w.title, "ZELT - Security Dashboard");
    EXPECT_EQ(std::tie(w.width, w.height, w.min_width, w.min_height), std::make_tuple(1200, 800, 600, 700));
    EXPECT_TRUE(w.center);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.resizable);
}

}  // namespace
}  // namespace zelt::shell

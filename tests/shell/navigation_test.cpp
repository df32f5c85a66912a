/*
 * Checks the shell's page-facing helpers. judge_navigation decides whether a navigation stays in
 * the window, leaves for the system's opener or is blocked, using origin_of to compare origins.
 * parse_bridge_request reads a page's command request. PageOutbox queues events and channel
 * messages until a single drain script delivers them. page_config rewrites the page settings for
 * the local service, and page_scripts with script_json produce the scripts injected into the page.
 */
#include <gtest/gtest.h>

#include "shell/bridge_request.hpp"
#include "shell/navigation.hpp"
#include "shell/page_outbox.hpp"
#include "shell/page_scripts.hpp"

namespace zelt::shell {
namespace {

TEST(Navigation, MainFrameStaysHomeAndExternalAddressesLeaveOnlyOnAGesture) {
    const std::string home = "zelt://localhost";
    struct Case {
        const char* uri;
        bool new_window;
        bool gesture;
        // Each case is an address, whether it opens a new window, whether a user gesture started
        // it, and the expected verdict.
        Navigation expected;
    } cases[] = {
        {"zelt://localhost/dashboard", false, false, Navigation::allow},
        {"ZELT://LOCALHOST/", false, false, Navigation::allow},
        {"zelt://evil/", false, true, Navigation::block},
        {"https://example.com/", false, true, Navigation::open_externally},
        {"https://example.com/", false, false, Navigation::block},
        {"https://example.com/", true, false, Navigation::block},  // window.open or a click made by a script
        {"https://example.com/", true, true, Navigation::open_externally},
        {"mailto:a@b.c", false, true, Navigation::open_externally},
        {"tel:+1", true, false, Navigation::block},
        {"tel:+1", true, true, Navigation::open_externally},
        {"file:///etc/passwd", false, true, Navigation::block},
        {"file:///etc/passwd", true, true, Navigation::block},
        {"javascript:alert(1)", true, true, Navigation::block},
        {"data:text/html,x", false, false, Navigation::allow},
        {"data:text/html,x", true, false, Navigation::block},
        {"about:blank", false, false, Navigation::allow},
        {"", false, false, Navigation::block},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judge_navigation({c.uri, c.new_window, c.gesture}, home), c.expected) << c.uri;
}

TEST(Navigation, OriginsAreSchemeAndAuthority) {
    // Path, query and fragment are dropped, and so is user info in the next case.
    EXPECT_EQ(origin_of("zelt://localhost/a/b?c#d"), "zelt://localhost");
    EXPECT_EQ(origin_of("http://user@127.0.0.1:9000/x"), "http://127.0.0.1:9000");
    // A scheme without an authority gives an empty origin, even when a URL appears later in the
    // text, and so does an empty authority.
    EXPECT_EQ(origin_of("data:text/html,zelt://localhost"), "");
    EXPECT_EQ(origin_of("zelt:///x"), "");
    EXPECT_EQ(origin_of("no scheme"), "");
}

TEST(BridgeRequest, ReadsNameArgumentsAndTokenAndRefusesGarbage) {
    // The arguments arrive as a JSON string inside the request and are parsed again into a value.
    auto r = parse_bridge_request(R"({"token":"t","cmd":"greet","args":"{\"name\":\"Ada\"}","options":null})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->token, "t");
    EXPECT_EQ(r->name, "greet");
    EXPECT_EQ(r->args.value, nlohmann::json({{"name", "Ada"}}));
    EXPECT_FALSE(r->args.raw_bytes);

    auto raw = parse_bridge_request(R"({"cmd":"greet","raw":true,"args":"{}"})");
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->args.raw_bytes);
    // A request without a token is still parsed, with an empty token.
    EXPECT_TRUE(raw->token.empty());

    // Refused: empty text, an array, an object without cmd, a cmd that is not a string, and
    // truncated JSON.
    for (const char* bad : {"", "[]", "{}", R"({"cmd":5})", "{\"cmd\":"})
        EXPECT_FALSE(parse_bridge_request(bad)) << bad;

    // Arguments that cannot be read are the request's answer, not a refusal of its sender.
    auto unreadable = parse_bridge_request(R"({"token":"t","cmd":"x","args":"{"})");
    ASSERT_TRUE(unreadable);
    // Unparseable arguments still yield a request, so the command can answer with this error
    // rather than the sender being refused.
    EXPECT_EQ(unreadable->args_error, "the arguments are not JSON");
    auto cut = parse_bridge_request(R"({"token":"t","cmd":"greet","args":"{\"name\":\"\\ud83d\"}"})");
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->args_error);
    // A lone UTF-16 surrogate escape is no parse error; the key whose string holds it is recorded
    // instead.
    EXPECT_TRUE(cut->args.lone_surrogate_keys.contains("name"));
}

TEST(PageOutbox, KeepsEventsAndChannelMessagesInOrderAndDropsUnheardEvents) {
    PageOutbox box;
    // An event with no listener is dropped, and false is returned.
    EXPECT_FALSE(box.post_event("pty-output", "lost"));  // nobody listens yet
    box.add_listener("pty-output");
    // True only for the first message queued since the last drain, which tells the caller to
    // schedule one drain; later posts return false.
    EXPECT_TRUE(box.post_event("pty-output", "a"));
    EXPECT_FALSE(box.post_channel(7, "b"));  // a drain is already due
    box.post_event("pty-output", "c");
    // One script delivers every queued message in the order posted, with events and channel
    // messages mixed, and it does nothing when __ZELT__ is missing from the page.
    EXPECT_EQ(
        box.drain(),
        R"(window.__ZELT__ && window.__ZELT__.__deliver([["event","pty-output","a"],["channel",7,"b"],["event","pty-output","c"]]);)");
    // Draining empties the queue, so a second drain returns no script.
    EXPECT_EQ(box.drain(), "");
    box.forget_listeners();
    // After forget_listeners, as on a reload, events are dropped again until the page listens
    // again.
    EXPECT_FALSE(box.post_event("pty-output", "after reload"));
}

TEST(PageScripts, InlineTextCannotCloseAScriptAndLocalModeNamesTheService) {
    // "</" is written as "<\/", so inline JSON cannot end the script element it sits in.
    EXPECT_EQ(script_json("</script><script>x"), R"("<\/script><script>x")");
    nlohmann::json ui = {{"hosted", {{"mode", "local"}, {"restHost", ""}, {"web", {{"apiKey", "from-settings"}}}}},
                         {"provider", {{"name", "ZELT"}}}};
    const LocalCloudEndpoint service{4321, "zeltINSTALLATIONKEY", "/home/ada/.local/share/zelt/outbox"};
    auto local = page_config(ui, service);
    // In local mode both hosts point to the loopback address with the service's port, and the API
    // key and outbox path come from the service. Other sections, such as provider, are left
    // unchanged.
    EXPECT_EQ(local["hosted"]["emulatorHost"], "http://127.0.0.1:4321");
    EXPECT_EQ(local["hosted"]["restHost"], "http://127.0.0.1:4321");
    EXPECT_EQ(local["hosted"]["web"]["apiKey"], "zeltINSTALLATIONKEY");  // sent by the client library as key=
    EXPECT_EQ(local["hosted"]["outbox"], "/home/ada/.local/share/zelt/outbox");
    EXPECT_EQ(local["provider"]["name"], "ZELT");
    // Without a service nothing local is added.
    EXPECT_FALSE(page_config(ui, std::nullopt)["hosted"].contains("emulatorHost"));
    ui["hosted"]["mode"] = "hosted";
    // Outside local mode the settings' own host and key pass through unchanged.
    EXPECT_EQ(page_config(ui, service)["hosted"]["restHost"], "");
    EXPECT_EQ(page_config(ui, service)["hosted"]["web"]["apiKey"], "from-settings");

    auto scripts = page_scripts("zelt://localhost", "tok-123", local);
    // Five scripts: the first embeds the token and origin as JSON strings, and the second defines
    // the page's configuration object.
    ASSERT_EQ(scripts.size(), 5u);
    EXPECT_NE(scripts[0].find(R"("tok-123")"), std::string::npos);
    EXPECT_NE(scripts[0].find(R"("zelt://localhost")"), std::string::npos);
    EXPECT_NE(scripts[1].find("__ZELT_CONFIG__"), std::string::npos);
}

}  // namespace
}  // namespace zelt::shell

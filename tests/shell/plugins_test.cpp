/*
 * Drives PluginRouter against a FakePlatform that records each window-system request and answers
 * dialogs at once. Each test builds a fresh context from the generated config and capability, then
 * gives the router that context, the fake, a PageOutbox and a wake counter. call() runs one
 * command and requires exactly one answer before handle returns, which holds because every
 * platform callback here runs synchronously.
 */
#include <gtest/gtest.h>

#include <optional>

#include "shell/plugins.hpp"

namespace zelt::shell {
namespace {

using nlohmann::json;

// Records what the router asked of the window system; dialogs answer at once.
class FakePlatform final : public Platform {
public:
    // One line per request, in order, so tests compare the exact sequence.
    std::vector<std::string> calls;
    WindowState state;
    // An empty value stands for a cancelled dialog; the router answers it with null.
    std::optional<json> open_answer;
    std::optional<std::string> save_answer;
    OpenDialogRequest last_open;
    std::string last_save_default;
    // Returned by every open_uri call, so a test can make opening fail.
    Status open_uri_status = ok_status();

    WindowState window_state() const override { return state; }
    void minimize() override { calls.push_back("minimize"); }
    void toggle_maximize() override { calls.push_back("toggle_maximize"); }
    void close_window() override { calls.push_back("close"); }
    void center() override { calls.push_back("center"); }
    Status start_dragging() override {
        calls.push_back("start_dragging");
        return ok_status();
    }
    void set_title(const std::string& t) override { calls.push_back("set_title " + t); }
    void set_size(Size s) override {
        calls.push_back("set_size " + std::to_string(s.width) + "x" + std::to_string(s.height));
    }
    void set_resizable(bool v) override { calls.push_back(std::string("set_resizable ") + (v ? "1" : "0")); }
    void set_maximizable(bool v) override { calls.push_back(std::string("set_maximizable ") + (v ? "1" : "0")); }
    std::vector<Monitor> monitors() const override { return {}; }
    std::optional<Monitor> current_monitor() const override { return std::nullopt; }
    std::optional<Monitor> primary_monitor() const override { return Monitor{"M", {0, 0}, {1600, 1000}, 1.0}; }
    std::optional<Monitor> monitor_at(Point) const override { return std::nullopt; }
    Point cursor_position() const override { return {3, 4}; }
    void show_message(const MessageRequest& r, std::function<void()> done) override {
        calls.push_back("message " + r.title + ": " + r.message);
        // The callback runs before show_message returns, which is what call() relies on.
        done();
    }
    void open_dialog(const OpenDialogRequest& r, std::function<void(Result<std::optional<json>>)> done) override {
        last_open = r;
        done(open_answer);
    }
    void save_dialog(const SaveDialogRequest&, const std::string& default_path,
                     std::function<void(Result<std::optional<std::string>>)> done) override {
        last_save_default = default_path;
        done(save_answer);
    }
    Status open_uri(const std::string& uri, const std::string& with) override {
        calls.push_back("open " + uri + (with.empty() ? "" : " with " + with));
        return open_uri_status;
    }
    Status reveal_in_folder(const std::string& path) override {
        calls.push_back("reveal " + path);
        return ok_status();
    }
    std::optional<std::string> directory(const std::string& name) const override {
        // Only "home" is known; any other name resolves to nothing, which the router reports as an
        // unknown path.
        if (name == "home") return std::string("/home/u");
        return std::nullopt;
    }
};

class PluginRouterTest : public ::testing::Test {
protected:
    PluginRouterTest() {
        auto ctx =
            build_context(json::parse(generated_app_config()), json::parse(generated_capability()), AssetTable{});
        context.emplace(std::move(*ctx));
        // router is the last member, so it is destroyed before the context, platform and outbox it
        // was given. The callback counts the wakes the router requests.
        router = std::make_unique<PluginRouter>(*context, platform, outbox, [this] { ++wakes; });
    }

    CommandResult call(const std::string& name, json args = json::object()) {
        std::optional<CommandResult> answer;
        // The callback may only fire once; a second answer is reported.
        router->handle(name, Arguments{std::move(args)}, [&](CommandResult r) {
            EXPECT_FALSE(answer) << "answered twice";
            answer = std::move(r);
        });
        EXPECT_TRUE(answer) << name << " never answered";
        // A missing answer is turned into an error so the test can go on and report it.
        return answer ? std::move(*answer) : CommandResult(fail("no answer"));
    }

    std::optional<Context> context;
    FakePlatform platform;
    PageOutbox outbox;
    int wakes = 0;
    std::unique_ptr<PluginRouter> router;
};

// A success becomes text starting with "(ok", so comparing it with an expected error message fails
// and shows the value.
std::string error_of(const CommandResult& r) { return r ? "(ok " + r->dump() + ")" : r.error(); }

TEST_F(PluginRouterTest, RefusesWhatTheCapabilityDoesNotGrantBeforeDoingAnything) {
    for (const char* name : {"plugin:opener|open_path", "plugin:shell|execute", "plugin:window|set_fullscreen"})
        EXPECT_EQ(error_of(call(name, {{"path", "/etc"}})), std::string("Command ") + name + " not allowed by ACL");
    // A refused command never reaches the platform.
    EXPECT_TRUE(platform.calls.empty());
}

TEST_F(PluginRouterTest, GrantedOperationsWithoutAPlatformCounterpartSaySo) {
    for (const char* name :
         {"plugin:menu|new", "plugin:tray|new", "plugin:image|from_path", "plugin:resources|close",
          "plugin:window|create", "plugin:webview|create_webview_window", "plugin:webview|internal_toggle_devtools"})
        EXPECT_EQ(error_of(call(name)), std::string(name) + " is not supported on this platform");
}

TEST_F(PluginRouterTest, OpenerKeepsToItsScope) {
    EXPECT_TRUE(call("plugin:opener|open_url", {{"url", "https://example.com"}}));
    // "with" names the program to open with, and the fake records it after the address.
    EXPECT_TRUE(call("plugin:opener|open_url", {{"url", "mailto:a@b.c"}, {"with", "thunderbird"}}));
    EXPECT_EQ(error_of(call("plugin:opener|open_url", {{"url", "file:///etc/passwd"}})),
              "Not allowed to open url file:///etc/passwd");
    // Missing arguments are reported in the format used for invalid args, naming the key and the
    // command.
    EXPECT_EQ(error_of(call("plugin:opener|open_url", json::object())),
              "invalid args `url` for command `open_url`: command open_url missing required key url");
    EXPECT_EQ(platform.calls,
              (std::vector<std::string>{"open https://example.com", "open mailto:a@b.c with thunderbird"}));

    platform.open_uri_status = fail("Operation not supported");
    // A failed open is answered with the platform's own message.
    EXPECT_EQ(error_of(call("plugin:opener|open_url", {{"url", "https://x"}})), "Operation not supported");
}

TEST_F(PluginRouterTest, WindowOperationsReachThePlatform) {
    EXPECT_TRUE(call("plugin:window|minimize"));
    EXPECT_TRUE(call("plugin:window|toggle_maximize"));
    EXPECT_TRUE(call("plugin:window|start_dragging"));
    EXPECT_TRUE(call("plugin:window|set_size",
                     {{"value", {{"type", "Logical"}, {"data", {{"width", 900}, {"height", 750}}}}}}));
    EXPECT_TRUE(call("plugin:window|set_title", {{"value", "T"}}));
    EXPECT_TRUE(call("plugin:window|close"));
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"minimize", "toggle_maximize", "start_dragging",
                                                        "set_size 900x750", "set_title T", "close"}));
    platform.state.maximized = true;
    platform.state.inner_size = {1200, 800};
    // Queries read from the fake's WindowState; get_all_windows names only the main window.
    EXPECT_EQ(*call("plugin:window|is_maximized"), json(true));
    EXPECT_EQ(*call("plugin:window|inner_size"), json({{"width", 1200}, {"height", 800}}));
    EXPECT_EQ(*call("plugin:window|get_all_windows"), json::array({"main"}));
    EXPECT_EQ(error_of(call("plugin:window|set_resizable", {{"value", "yes"}})),
              "invalid args `value` for command `set_resizable`: invalid type: string \"yes\", expected a boolean");
}

TEST_F(PluginRouterTest, EventsReachListenersOfThisWindowOnly) {
    EXPECT_EQ(*call("plugin:event|listen", {{"event", "ping"}, {"handler", 3}}), json(3));
    EXPECT_TRUE(call("plugin:event|emit", {{"event", "ping"}, {"payload", 1}}));
    EXPECT_TRUE(call("plugin:event|emit_to", {{"target", "main"}, {"event", "ping"}, {"payload", 2}}));
    EXPECT_TRUE(call("plugin:event|emit_to", {{"target", {{"kind", "Any"}}}, {"event", "ping"}, {"payload", 3}}));
    EXPECT_TRUE(call("plugin:event|emit_to", {{"target", "other"}, {"event", "ping"}, {"payload", 4}}));
    EXPECT_TRUE(call("plugin:event|emit", {{"event", "nobody-listens"}, {"payload", 5}}));
    // Three events are delivered but only one wake is requested, because the outbox asks for a
    // drain only when the first message is queued.
    EXPECT_EQ(wakes, 1);
    // Emits aimed at "main" or at Any reach this window. Emits aimed at "other" are not delivered,
    // and neither are events that nobody listens to.
    EXPECT_EQ(
        outbox.drain(),
        R"(window.__ZELT__ && window.__ZELT__.__deliver([["event","ping",1],["event","ping",2],["event","ping",3]]);)");
    // After unlisten, the same event is dropped, so nothing is queued.
    EXPECT_TRUE(call("plugin:event|unlisten", {{"event", "ping"}, {"eventId", 3}}));
    EXPECT_TRUE(call("plugin:event|emit", {{"event", "ping"}, {"payload", 6}}));
    EXPECT_EQ(outbox.drain(), "");
}

TEST_F(PluginRouterTest, DialogsPassTheirOptionsAndAnswerPathsOrNull) {
    platform.open_answer = json("/tmp/a.png");
    auto chosen = call("plugin:dialog|open",
                       {{"options",
                         {{"multiple", false},
                          {"directory", false},
                          {"defaultPath", "/tmp"},
                          {"filters", json::array({{{"name", "Images"}, {"extensions", {"png", "jpg"}}}})}}}});
    EXPECT_EQ(*chosen, json("/tmp/a.png"));
    EXPECT_EQ(platform.last_open.default_path, "/tmp");
    ASSERT_EQ(platform.last_open.filters.size(), 1u);
    // Dialog options are copied into the request the platform sees, filters included.
    EXPECT_EQ(platform.last_open.filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));

    platform.open_answer.reset();
    // A cancelled dialog is answered with null.
    EXPECT_EQ(*call("plugin:dialog|open"), json(nullptr));
    platform.save_answer = "/tmp/clean.png";
    EXPECT_EQ(*call("plugin:dialog|save", {{"options", {{"defaultPath", "clean.png"}}}}), json("/tmp/clean.png"));
    EXPECT_EQ(platform.last_save_default, "clean.png");

    EXPECT_EQ(*call("plugin:dialog|message", {{"message", "Saved"}}), json(true));
    // A message with no title takes the app's product name as its title.
    EXPECT_EQ(platform.calls.back(), "message ZELT: Saved");
}

TEST_F(PluginRouterTest, PathOperationsWorkOnTexts) {
    // Paths are handled as text: join collapses "..", extname gives the last extension without its
    // dot, and basename strips the extension it is given.
    EXPECT_EQ(*call("plugin:path|join", {{"paths", {"/a", "b/../c", "d.txt"}}}), json("/a/c/d.txt"));
    EXPECT_EQ(*call("plugin:path|normalize", {{"path", "/a/./b/../c"}}), json("/a/c"));
    EXPECT_EQ(*call("plugin:path|dirname", {{"path", "/a/b.txt"}}), json("/a"));
    EXPECT_EQ(*call("plugin:path|extname", {{"path", "/a/b.tar.gz"}}), json("gz"));
    EXPECT_EQ(*call("plugin:path|basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}), json("b"));
    EXPECT_EQ(*call("plugin:path|is_absolute", {{"path", "rel"}}), json(false));
    // The directory name is resolved through the platform and then joined with the path.
    EXPECT_EQ(*call("plugin:path|resolve_directory", {{"directory", "home"}, {"path", "x"}}), json("/home/u/x"));
    EXPECT_EQ(error_of(call("plugin:path|resolve_directory", {{"directory", "nowhere"}})), "unknown path: nowhere");
    // Name and version come from the generated app config.
    EXPECT_EQ(*call("plugin:app|version"), json("2.0.0"));
    EXPECT_EQ(*call("plugin:app|name"), json("ZELT"));
}

}  // namespace
}  // namespace zelt::shell

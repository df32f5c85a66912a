/*
 * Checks the Content-Security-Policy text the shell gives its pages. directives_of splits the
 * policy into directives, so each test compares source lists rather than the whole string. The
 * default policy admits scripts only from the app itself. The connect-src list is built from page
 * settings through page_config and page_connect_sources, and connect_source_of cuts each address
 * down to its origin or drops it when it holds anything that could add or change a directive.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "shell/content_policy.hpp"
#include "shell/page_scripts.hpp"

namespace zelt::shell {
namespace {

// directive name -> its sources, in order
std::map<std::string, std::vector<std::string>> directives_of(const std::string& policy) {
    // Directives are separated by ';'. The first word of each is its name and the rest are its
    // sources, kept in order; a segment with no words, such as the one after a trailing ';', is
    // skipped.
    std::map<std::string, std::vector<std::string>> out;
    std::stringstream all(policy);
    std::string directive;
    while (std::getline(all, directive, ';')) {
        std::stringstream words(directive);
        std::string name, source;
        if (!(words >> name)) continue;
        // A name that appears twice would let one list hide the other, so it counts as a failure.
        EXPECT_FALSE(out.contains(name)) << "directive twice: " << name;
        // Creates the entry before any source is read, so a directive with a name and no sources
        // maps to an empty list.
        auto& sources = out[name];
        while (words >> source) sources.push_back(source);
    }
    return out;
}

using Sources = std::vector<std::string>;

TEST(ContentPolicy, ScriptsOnlyFromTheAppAndPicturesAlsoFromDataAndBlob) {
    auto d = directives_of(content_security_policy({}));
    EXPECT_EQ(d["default-src"], Sources{"'self'"});
    EXPECT_EQ(d["script-src"], Sources{"'self'"});  // no inline script, no eval
    EXPECT_EQ(d["style-src"], (Sources{"'self'", "'unsafe-inline'"}));
    EXPECT_EQ(d["img-src"], (Sources{"'self'", "data:", "blob:"}));
    EXPECT_EQ(d["connect-src"], Sources{"'self'"});
    EXPECT_EQ(d["object-src"], Sources{"'none'"});
    // None of these directives may appear, because any of them would take precedence over
    // script-src for its own kind of content.
    EXPECT_FALSE(d.contains("script-src-elem") || d.contains("script-src-attr") || d.contains("frame-src"));
}

TEST(ContentPolicy, ConnectionsGoOnlyWhereTheSettingsPoint) {
    const std::vector<std::string> remote_origins = {"https://identitytoolkit.googleapis.com",
                                                     "https://firestore.googleapis.com"};
    nlohmann::json settings = {
        {"aiGateway", {{"url", "https://Gateway.example:8443/api/v1/chat/completions"}, {"key", "k"}}},
        {"hosted", {{"mode", "local"}, {"web", {{"apiKey", "x"}}}, {"restHost", ""}}},
    };
    // Local mode: the local service's current port, whatever the settings' hosts say.
    auto local = page_config(settings, LocalCloudEndpoint{43117, "key", ""});
    EXPECT_EQ(directives_of(content_security_policy(page_connect_sources(local, remote_origins)))["connect-src"],
              (Sources{"'self'", "https://gateway.example:8443", "http://127.0.0.1:43117"}));
    // The local service did not start: nothing local to reach.
    auto without = page_config(settings, std::nullopt);
    // With no local endpoint, only the app and the gateway remain.
    EXPECT_EQ(directives_of(content_security_policy(page_connect_sources(without, remote_origins)))["connect-src"],
              (Sources{"'self'", "https://gateway.example:8443"}));

    settings["hosted"]["mode"] = "remote";
    settings["hosted"]["restHost"] = "firestore.googleapis.com";
    auto remote = page_config(settings, LocalCloudEndpoint{43117, "key", ""});
    // In remote mode the remote origins are added after the gateway, in the order given, and the
    // local port is left out even though an endpoint is passed.
    EXPECT_EQ(directives_of(content_security_policy(page_connect_sources(remote, remote_origins)))["connect-src"],
              (Sources{"'self'", "https://gateway.example:8443", "https://identitytoolkit.googleapis.com",
                       "https://firestore.googleapis.com"}));
}

TEST(ContentPolicy, AnAddressThatCouldRewriteThePolicyIsLeftOut) {
    struct Case {
        const char* address;
        const char* source;
    } cases[] = {
        {"https://ok.example/path?q=1#f", "https://ok.example"},
        {"HTTP://127.0.0.1:9/", "http://127.0.0.1:9"},
        {"wss://stream.example", "wss://stream.example"},
        {"http://[::1]:8080/x", "http://[::1]:8080"},
        {"https://a.example;script-src *", ""},
        {"https://a.example script-src", ""},
        {"https://a.example'unsafe-eval'", ""},
        {"https://a.example,b", ""},
        {"https://user@evil.example", ""},
        {"https://", ""},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"data:text/plain,x", ""},
        {"gateway.example", ""},
        {"http:x", ""},
        {"", ""},
    };
    // The scheme is lowercased, while path, query and fragment are dropped, and IPv6 brackets and
    // ports are kept. Anything holding ';', a space, a quote, a comma or user info gives an empty
    // source, and so do an empty host, a scheme that reaches no server, a missing scheme and
    // "http:x".
    for (const auto& c : cases) EXPECT_EQ(connect_source_of(c.address), c.source) << c.address;

    auto d = directives_of(
        content_security_policy({"https://a.example;script-src *", "https://b.example", "https://B.example/again"}));
    EXPECT_EQ(d["connect-src"], (Sources{"'self'", "https://b.example"}));
    EXPECT_EQ(d["script-src"], Sources{"'self'"});
}

}  // namespace
}  // namespace zelt::shell

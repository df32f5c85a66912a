#include "shell/inspector_environment.hpp"

#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

namespace zelt::shell {
namespace {

// Every variable this WebKit opens an inspector on, named here rather than
// taken from the list under test, so a name dropped from it fails the test.
constexpr const char* webkit_inspector_variables[] = {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"};

// Sets every inspector variable for one case and puts the test runner's own back.
class InspectorVariables {
public:
    InspectorVariables() {
        for (const char* name : webkit_inspector_variables) {
            if (const char* value = std::getenv(name)) m_saved[name] = value;
            ::setenv(name, "127.0.0.1:9", 1);
        }
    }
    ~InspectorVariables() {
        for (const char* name : webkit_inspector_variables) {
            if (auto it = m_saved.find(name); it != m_saved.end())
                ::setenv(name, it->second.c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    InspectorVariables(const InspectorVariables&) = delete;
    InspectorVariables& operator=(const InspectorVariables&) = delete;

private:
    std::map<std::string, std::string> m_saved;
};

TEST(InspectorEnvironment, OnlyTheDriversVariableSurvivesAndOnlyInTheAutomationMode) {
    const std::string driver = "WEBKIT_INSPECTOR_SERVER";
    const std::string http = "WEBKIT_INSPECTOR_HTTP_SERVER";
    const struct {
        std::vector<std::string> args;
        std::string variable;
        bool kept;
    } cases[] = {
        {{}, driver, false},
        {{}, http, false},
        {{"--data-dir", "/tmp/profile"}, driver, false},
        {{"--automation"}, driver, true},
        {{"--automation"}, http, false},
        {{"--data-dir=/tmp/profile", "--automation"}, driver, true},
        {{"--automation", "--data-dir", "/tmp/profile"}, http, false},
        // A directory of that name is no automation mode.
        {{"--data-dir", "--automation"}, driver, false},
        // A command line the application refuses starts nothing at all.
        {{"--automation", "--inspect"}, driver, false},
        {{"--Automation"}, driver, false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line + "/ " + c.variable);
        InspectorVariables set;
        clear_inspector_environment(c.args);
        const char* value = std::getenv(c.variable.c_str());
        if (c.kept) {
            ASSERT_NE(value, nullptr);
            EXPECT_STREQ(value, "127.0.0.1:9");
        } else {
            EXPECT_EQ(value, nullptr);
        }
    }
}

}  // namespace
}  // namespace zelt::shell

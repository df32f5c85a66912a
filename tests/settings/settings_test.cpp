#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include "settings/settings.hpp"
#include "support/map_environment.hpp"

namespace fs = std::filesystem;

namespace {

zelt::testing::MapEnvironment env_of(std::map<std::string, std::string> vars) {
    return zelt::testing::MapEnvironment(std::move(vars));
}

struct TempFile {
    fs::path path;
    explicit TempFile(const std::string& content) {
        path = fs::temp_directory_path() / ("zelt-settings-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".json");
        std::ofstream(path) << content;
    }
    ~TempFile() { fs::remove(path); }
};

}  // namespace

TEST(Settings, DefaultsStandWithoutFileOrEnvironment) {
    auto report = zelt::settings::load(env_of({{"ZELT_SETTINGS", "/nonexistent/zelt.json"}}));
    EXPECT_TRUE(report.problem.has_value());  // a named file that is missing is worth a line
    EXPECT_EQ(report.settings.scanner.base_url, "https://www.virustotal.com/api/v3");
    EXPECT_EQ(report.settings.scanner.api_key, "");
    EXPECT_EQ(report.settings.interface_part["hosted"]["mode"], "local");

    auto quiet = zelt::settings::load(env_of({{"HOME", "/nonexistent-home"}}));
    EXPECT_FALSE(quiet.problem.has_value());
}

TEST(Settings, FileOverridesDefaultsAndEnvironmentOverridesFile) {
    TempFile file(R"({"scanner":{"apiKey":"from-file","unknown":1},"maps":{"host":"maps.example"},"extra":true})");
    auto report = zelt::settings::load(env_of(
        {{"ZELT_SETTINGS", file.path.string()}, {"ZELT_MAPS_HOST", "env.example"}, {"ZELT_LOCAL_CLOUD_PORT", "8123"}}));
    EXPECT_FALSE(report.problem.has_value()) << *report.problem;
    EXPECT_EQ(report.settings.scanner.api_key, "from-file");
    EXPECT_EQ(report.settings.scanner.base_url, "https://www.virustotal.com/api/v3");  // merged, not replaced
    EXPECT_EQ(report.settings.maps.host, "env.example");
    EXPECT_EQ(report.settings.local_cloud.port, 8123);
}

TEST(Settings, TheCallersDataFolderBeatsEveryOtherSource) {
    auto env = env_of({{"HOME", "/nonexistent-home"}, {"ZELT_DATA_DIR", "/from/env"}});
    EXPECT_EQ(zelt::settings::load(env).settings.local_cloud.data_dir, "/from/env");
    EXPECT_EQ(zelt::settings::load(env, {.data_dir = "/from/line"}).settings.local_cloud.data_dir, "/from/line");
    // Even when the environment spoils the rest and the defaults stand in.
    auto spoilt = env_of({{"HOME", "/nonexistent-home"}, {"ZELT_HOSTED_MODE", "cloud"}});
    auto report = zelt::settings::load(spoilt, {.data_dir = "/from/line"});
    EXPECT_TRUE(report.problem.has_value());
    EXPECT_EQ(report.settings.local_cloud.data_dir, "/from/line");
}

TEST(Settings, MalformedFileLeavesTheDefaultsAndSaysSo) {
    for (const char* content :
         {"{not json", "[1,2]", R"({"scanner":{"apiKey":5}})", R"({"localCloud":{"port":70000}})",
          R"({"interface":{"hosted":{"mode":"cloud"}}})", R"({"hostedService":{"origins":[5]}})"}) {
        SCOPED_TRACE(content);
        TempFile file(content);
        auto report = zelt::settings::load(env_of({{"ZELT_SETTINGS", file.path.string()}}));
        ASSERT_TRUE(report.problem.has_value());
        EXPECT_EQ(report.settings.scanner.api_key, "");
        EXPECT_EQ(report.settings.local_cloud.port, 0);
        EXPECT_EQ(report.settings.interface_part["hosted"]["mode"], "local");
        EXPECT_FALSE(report.settings.hosted_service.origins.empty());
    }
}

TEST(Settings, AFileThatIsNotRegularIsRefusedAtOnce) {
    const auto dir = fs::temp_directory_path() / ("zelt-settings-special-" + std::to_string(::getpid()));
    fs::create_directories(dir / "xdg" / "zelt");
    const auto fifo = dir / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "xdg" / "zelt" / "settings.json").c_str(), 0600), 0);
    const struct {
        const char* what;
        std::map<std::string, std::string> env;
        std::string named;
    } cases[] = {
        {"a FIFO", {{"ZELT_SETTINGS", fifo.string()}}, fifo.string()},
        {"a FIFO in the default place",
         {{"XDG_CONFIG_HOME", (dir / "xdg").string()}},
         (dir / "xdg" / "zelt" / "settings.json").string()},
        {"a folder", {{"ZELT_SETTINGS", dir.string()}}, dir.string()},
        {"a character device", {{"ZELT_SETTINGS", "/dev/null"}}, "/dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto loading = std::async(std::launch::async, [&] { return zelt::settings::load(env_of(c.env)); });
        if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "loading waited on " << c.named;
            // A writer that comes and goes lets a reader stuck on the FIFO go.
            const int writer = ::open(c.named.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        const auto report = loading.get();
        ASSERT_TRUE(report.problem.has_value());
        EXPECT_EQ(*report.problem, "settings file " + c.named + " is not a regular file; using the defaults");
        EXPECT_EQ(report.settings.interface_part["hosted"]["mode"], "local");
    }
    fs::remove_all(dir);
}

TEST(Settings, XdgConfigHomeIsTheDefaultPlace) {
    auto dir = fs::temp_directory_path() / ("zelt-xdg-" + std::to_string(::getpid()));
    fs::create_directories(dir / "zelt");
    std::ofstream(dir / "zelt" / "settings.json") << R"({"backendAi":{"referer":"https://r.example"}})";
    auto report = zelt::settings::load(env_of({{"XDG_CONFIG_HOME", dir.string()}}));
    EXPECT_EQ(report.settings.backend_ai.referer, "https://r.example");
    fs::remove_all(dir);
}

TEST(Settings, DumpMasksEverySecret) {
    TempFile file(R"({"scanner":{"apiKey":"vt-secret"},"interface":{"aiGateway":{"key":"or-secret"},
                      "hosted":{"web":{"apiKey":"fb-secret"}}}})");
    auto report = zelt::settings::load(env_of({{"ZELT_SETTINGS", file.path.string()}}));
    auto dump = zelt::settings::masked_dump(report.settings).dump();
    for (const char* secret : {"vt-secret", "or-secret", "fb-secret"}) EXPECT_EQ(dump.find(secret), std::string::npos);
    EXPECT_NE(dump.find("********"), std::string::npos);
}

TEST(Settings, DumpMasksCredentialsWrittenIntoAnAddress) {
    TempFile file(R"({"scanner":{"baseUrl":"https://user:url-secret@vt.example/api/v3"},
                      "backendAi":{"url":"https://only-token@ai.example/v1?k=a@b"},
                      "hostedService":{"origins":["https://o:origin-secret@h.example"]},
                      "interface":{"aiGateway":{"url":"http://gw.example/path@not-credentials"}}})");
    auto report = zelt::settings::load(env_of({{"ZELT_SETTINGS", file.path.string()}}));
    ASSERT_FALSE(report.problem.has_value()) << *report.problem;
    auto dump = zelt::settings::masked_dump(report.settings);
    EXPECT_EQ(dump["scanner"]["baseUrl"], "https://********@vt.example/api/v3");
    EXPECT_EQ(dump["backendAi"]["url"], "https://********@ai.example/v1?k=a@b");
    EXPECT_EQ(dump["hostedService"]["origins"][0], "https://********@h.example");
    EXPECT_EQ(dump["interface"]["aiGateway"]["url"], "http://gw.example/path@not-credentials");
    EXPECT_EQ(report.settings.scanner.base_url, "https://user:url-secret@vt.example/api/v3");  // only the dump
}

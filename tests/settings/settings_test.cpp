#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

namespace {

// A Unix socket bound at path, removed with the object.
struct BoundSocket {
    int fd = -1;
    explicit BoundSocket(const fs::path& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "bind " << path;
    }
    ~BoundSocket() { ::close(fd); }
};

std::string nested(std::size_t depth) {
    std::string text = "{\"interface\":";
    for (std::size_t i = 1; i < depth; ++i) text += "[";
    for (std::size_t i = 1; i < depth; ++i) text += "]";
    return text + "}";
}

}  // namespace

// Whatever the file is, loading ends at once with one line naming it, the
// same at the default place as through ZELT_SETTINGS, and the defaults stand.
TEST(Settings, AFileThatCannotBeTakenIsNamedAndTheDefaultsStand) {
    const auto dir = fs::temp_directory_path() / ("zelt-settings-odd-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const auto place = [&](const std::string& name) {
        fs::create_directories(dir / name / "zelt");
        return dir / name / "zelt" / "settings.json";
    };
    const auto loop = place("loop");
    fs::create_symlink(loop, loop);
    const auto socket_path = place("socket");
    BoundSocket socket(socket_path);
    const auto sparse = place("sparse");
    { std::ofstream(sparse) << "{}"; }
    fs::resize_file(sparse, std::uintmax_t{1} << 30);
    const auto just_over = place("over");
    { std::ofstream(just_over) << "{}" << std::string((1u << 20) - 1, ' '); }
    const auto pagemap = place("pagemap");
    fs::create_symlink("/proc/self/pagemap", pagemap);
    const auto memory = place("mem");
    fs::create_symlink("/proc/self/mem", memory);
    const auto deep = place("deep");
    { std::ofstream(deep) << nested(200000); }
    const auto one_too_deep = place("33");
    { std::ofstream(one_too_deep) << nested(33); }

    const struct {
        const char* what;
        fs::path file;
        std::string says;
    } cases[] = {
        {"a symbolic link to itself", loop, " cannot be read (Too many levels of symbolic links)"},
        {"a socket", socket_path, " is not a regular file"},
        {"a sparse file of 1 GiB", sparse, " is larger than 1 MiB"},
        {"one byte over 1 MiB", just_over, " is larger than 1 MiB"},
        {"a /proc file that reads without end", pagemap, " is larger than 1 MiB"},
        {"a /proc file whose read fails", memory, " cannot be read (Input/output error)"},
        {"200,000 levels", deep, " nests deeper than 32 levels"},
        {"33 levels", one_too_deep, " nests deeper than 32 levels"},
    };
    for (const auto& c : cases) {
        const std::map<std::string, std::string> ways[] = {
            {{"ZELT_SETTINGS", c.file.string()}},
            {{"XDG_CONFIG_HOME", c.file.parent_path().parent_path().string()}},
        };
        for (const auto& env : ways) {
            SCOPED_TRACE(std::string(c.what) + (env.count("ZELT_SETTINGS") ? " named" : " at the default place"));
            const auto started = std::chrono::steady_clock::now();
            const auto report = zelt::settings::load(env_of(env));
            // Generous for a loaded machine; reading the whole sparse file took 9-22 s.
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
            ASSERT_TRUE(report.problem.has_value());
            EXPECT_EQ(*report.problem, "settings file " + c.file.string() + c.says + "; using the defaults");
            EXPECT_FALSE(report.file_used.has_value());
            EXPECT_EQ(report.settings.interface_part["hosted"]["mode"], "local");
        }
    }
    fs::remove_all(dir);
}

TEST(Settings, AFileAtTheBoundsIsTaken) {
    std::string at_depth = R"({"interface":{"hosted":{"mode":"local"},"deep":)";
    for (int depth = 3; depth <= 32; ++depth) at_depth += "[";
    for (int depth = 3; depth <= 32; ++depth) at_depth += "]";
    at_depth += R"(},"backendAi":{"referer":"https://r.example"}})";
    TempFile deep(at_depth);
    const std::string small = R"({"backendAi":{"referer":"https://r.example"}})";
    TempFile full(small + std::string((1u << 20) - small.size(), ' '));
    ASSERT_EQ(fs::file_size(full.path), std::uintmax_t{1} << 20);
    for (const auto* file : {&deep, &full}) {
        const auto report = zelt::settings::load(env_of({{"ZELT_SETTINGS", file->path.string()}}));
        EXPECT_FALSE(report.problem.has_value()) << *report.problem;
        EXPECT_EQ(report.settings.backend_ai.referer, "https://r.example");
    }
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

/*
 * Tests how commands are decoded and dispatched. A CommandTable maps each command name to a
 * synchronous or an asynchronous handler, and dispatching by name either answers through a
 * responder or reports that no command has that name. echo_table pairs every real argument decoder
 * with a body that echoes the decoded fields. That lets the large case table compare exact error
 * texts, or decoded values, after a round trip through zelt::testing::Invoker. Further tests cover
 * registration order and duplicate names, the application's fixed command list, which thread
 * answers, and a child process that runs chat_with_ai from a folder holding a `.env`.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "ai_agent/commands.hpp"
#include "app/command_table.hpp"
#include "app/greet.hpp"
#include "crypto/commands.hpp"
#include "diagram/commands.hpp"
#include "image_privacy/commands.hpp"
#include "lib/commands.hpp"
#include "support/invoke.hpp"
#include "terminal/commands.hpp"
#include "virustotal/commands.hpp"

using nlohmann::json;
using zelt::CommandResult;
using zelt::CommandTable;
using zelt::Invocation;

namespace {

// Every command with its real decoder and a body that echoes what it decoded,
// so decoding is tested whether or not a unit's body is in this build.
template <class Args, class Echo>
zelt::SyncHandler sync_echo(zelt::Result<Args> (*decode)(const Invocation&), Echo echo) {
    // The decoder pointer and the echo are captured by value. A failed decode returns the
    // decoder's error untouched, so the test compares the decoder's own words, and the echo runs
    // only on success.
    return [decode, echo](const Invocation& inv) -> CommandResult {
        auto a = decode(inv);
        if (!a) return std::move(a).take_error();
        return echo(*a);
    };
}

// Same shape as sync_echo, but the result goes through the responder. Each path calls respond
// exactly once: the early return covers the failure, and the last line covers success.
template <class Args, class Echo>
zelt::AsyncHandler async_echo(zelt::Result<Args> (*decode)(const Invocation&), Echo echo) {
    return [decode, echo](Invocation inv, zelt::Responder respond) {
        auto a = decode(inv);
        if (!a) return respond(std::move(a).take_error());
        respond(echo(*a));
    };
}

// Built once, on first use, in a function-local static, which C++ initializes exactly once even
// across threads. Every test shares it. Its registration order differs from the application's and
// does not matter here, because it is only used for lookups.
const CommandTable& echo_table() {
    static const CommandTable table = [] {
        CommandTable t;
        // Echoes the two fields as a JSON array. So {"rows":24,"cols":80} comes back as [24,80],
        // and the u16 bound case 65535,0 comes back as [65535,0].
        t.add_sync("resize_pty", sync_echo(&zelt::terminal::decode_resize_pty, [](auto& a) -> json {
                       return {a.rows, a.cols};
                   }));
        t.add_sync("greet", sync_echo(&zelt::app::decode_greet, [](auto& a) -> json { return a.name; }));
        t.add_sync("encrypt_text", sync_echo(&zelt::crypto::decode_encrypt_text, [](auto& a) -> json {
                       return {a.plaintext, a.password, a.algorithm};
                   }));
        t.add_sync("decrypt_text", sync_echo(&zelt::crypto::decode_decrypt_text, [](auto& a) -> json {
                       return {a.encoded, a.password};
                   }));
        t.add_sync("scan_image_metadata",
                   sync_echo(&zelt::image_privacy::decode_scan_image_metadata, [](auto& a) -> json { return a.path; }));
        t.add_sync("strip_image_metadata",
                   sync_echo(&zelt::image_privacy::decode_strip_image_metadata, [](auto& a) -> json {
                       return {a.path, a.output_path};
                   }));
        t.add_async("scan_url", async_echo(&zelt::virustotal::decode_scan_url, [](auto& a) -> json { return a.url; }));
        t.add_async("scan_file",
                    async_echo(&zelt::virustotal::decode_scan_file, [](auto& a) -> json { return a.file_path; }));
        // Echoes the messages unchanged plus the numeric channel id. "__CHANNEL__:7" with messages
        // [1,{"a":2}] comes back as [[1,{"a":2}],7].
        t.add_async("chat_with_ai", async_echo(&zelt::ai_agent::decode_chat_with_ai, [](auto& a) -> json {
                        return {a.messages, a.on_chunk.id()};
                    }));
        t.add_async("save_diagram", async_echo(&zelt::diagram::decode_save_diagram, [](auto& a) -> json {
                        return {a.file_name, a.content_base64};
                    }));
        t.add_sync("write_to_pty",
                   sync_echo(&zelt::terminal::decode_write_to_pty, [](auto& a) -> json { return a.data; }));
        return t;
    }();
    return table;
}

// One decoding case. When expect_error is null, success is required, and expect_value is compared
// only if it is also given. The write_to_pty case with escaped quotes, for instance, checks only
// that decoding succeeds.
struct Case {
    const char* command;
    const char* args;                    // JSON
    const char* expect_error;            // nullptr: success
    const char* expect_value = nullptr;  // JSON, checked on success when given
};

// A macro rather than a constant, so that adjacent string literal concatenation can join it to
// each case's framed prefix inside the aggregate initializer.
#define LONE_SURROGATE "the value holds a lone UTF-16 surrogate (half of a character), which is not Unicode text"

// Builds the wrapper every per-key decode error carries. frame("url", "scan_url", "command
// scan_url missing required key url") gives "invalid args `url` for command `scan_url`: command
// scan_url missing required key url", the same shape as the literal texts in the case table.
std::string frame(const std::string& key, const std::string& cmd, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + cmd + "`: " + reason;
}

}  // namespace

// names() keeps registration order, not sorted order, so "b" comes before "a". Registering a name
// a second time throws std::logic_error, even when the second registration uses the other kind.
TEST(Dispatch, TheTableComparesNamesInRegistrationOrderAndRefusesATwin) {
    CommandTable t;
    t.add_sync("b", [](const Invocation&) -> CommandResult { return json("b"); });
    t.add_async("a", [](Invocation, zelt::Responder respond) { respond(json("a")); });
    EXPECT_EQ(t.names(), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(t.is_asynchronous("a"));
    EXPECT_FALSE(t.is_asynchronous("b"));
    EXPECT_THROW(t.add_async("b", [](Invocation, zelt::Responder) {}), std::logic_error);
}

// Built once from the default settings tree and kept in a static, so every test that builds the
// application table uses the same settings.
const zelt::settings::Settings& default_settings() {
    static const auto settings = *zelt::settings::from_tree(zelt::settings::default_tree());
    return settings;
}

// Pins the full order of the application's table. Exactly four commands are asynchronous:
// scan_url, scan_file, chat_with_ai and save_diagram. Every other name must report synchronous.
TEST(Application, CarriesEveryCommandInItsFixedOrderAndKind) {
    const auto table = zelt::app::application_commands(default_settings());
    EXPECT_EQ(table.names(), (std::vector<std::string>{"greet", "encrypt_text", "decrypt_text", "scan_image_metadata",
                                                       "strip_image_metadata", "scan_url", "scan_file", "chat_with_ai",
                                                       "save_diagram", "write_to_pty", "resize_pty"}));
    for (const auto& name : table.names()) {
        const bool asynchronous =
            name == "scan_url" || name == "scan_file" || name == "chat_with_ai" || name == "save_diagram";
        EXPECT_EQ(table.is_asynchronous(name), asynchronous) << name;
    }
}

// Each case is run through the echo table. Among the rules pinned here: keys are matched
// case-sensitively, so "filepath" is missing. Decoding stops at the first failing key in decoder
// order, so {"onChunk":"bad"} reports the missing messages and never the bad channel. A channel id
// may be at most 4294967295, the largest 32-bit unsigned value, and text before the marker is
// accepted. A channel failure has its own wording, without the args frame.
TEST(Dispatch, DecodingTable) {
    const Case cases[] = {
        // Each command's happy path; extra keys are ignored.
        {"greet", R"({"name":"Ada","extra":1})", nullptr, R"("Ada")"},
        {"encrypt_text", R"({"plaintext":"p","password":"k","algorithm":"AES-256-GCM"})", nullptr,
         R"(["p","k","AES-256-GCM"])"},
        {"decrypt_text", R"({"encoded":"e","password":"k"})", nullptr, R"(["e","k"])"},
        {"scan_image_metadata", R"({"path":"/x.jpg"})", nullptr, R"("/x.jpg")"},
        {"strip_image_metadata", R"({"path":"a","outputPath":"b"})", nullptr, R"(["a","b"])"},
        {"scan_url", R"({"url":"https://e.com"})", nullptr, R"("https://e.com")"},
        {"scan_file", R"({"filePath":"/f"})", nullptr, R"("/f")"},
        {"chat_with_ai", R"({"messages":[1,{"a":2}],"onChunk":"__CHANNEL__:7"})", nullptr, R"([[1,{"a":2}],7])"},
        {"save_diagram", R"({"fileName":"d.svg","contentBase64":"QQ=="})", nullptr, R"(["d.svg","QQ=="])"},
        {"write_to_pty", R"({"data":"ls\n"})", nullptr, R"("ls\n")"},
        {"resize_pty", R"({"rows":24,"cols":80})", nullptr, "[24,80]"},

        // Missing keys, also when the arguments are not an object.
        {"greet", "{}", "invalid args `name` for command `greet`: command greet missing required key name"},
        {"greet", "[]", "invalid args `name` for command `greet`: command greet missing required key name"},
        {"greet", "null", "invalid args `name` for command `greet`: command greet missing required key name"},
        {"encrypt_text", "{}",
         "invalid args `plaintext` for command `encrypt_text`: command encrypt_text missing required key plaintext"},
        {"strip_image_metadata", R"({"path":"a"})",
         "invalid args `outputPath` for command `strip_image_metadata`: command strip_image_metadata missing required "
         "key outputPath"},
        {"scan_file", R"({"filepath":"/f"})",
         "invalid args `filePath` for command `scan_file`: command scan_file missing required key filePath"},

        // Wrong kinds and their words.
        {"scan_url", R"({"url":null})",
         "invalid args `url` for command `scan_url`: invalid type: null, expected a string"},
        {"greet", R"({"name":true})",
         "invalid args `name` for command `greet`: invalid type: boolean `true`, expected a borrowed string"},
        {"scan_image_metadata", R"({"path":5})",
         "invalid args `path` for command `scan_image_metadata`: invalid type: integer `5`, expected a borrowed "
         "string"},
        {"decrypt_text", R"({"encoded":-3})",
         "invalid args `encoded` for command `decrypt_text`: invalid type: integer `-3`, expected a string"},
        {"decrypt_text", R"({"encoded":1.5})",
         "invalid args `encoded` for command `decrypt_text`: invalid type: floating point `1.5`, expected a string"},
        {"decrypt_text", R"({"encoded":2.0})",
         "invalid args `encoded` for command `decrypt_text`: invalid type: floating point `2.0`, expected a string"},
        {"decrypt_text", R"({"encoded":[]})",
         "invalid args `encoded` for command `decrypt_text`: invalid type: sequence, expected a string"},
        {"decrypt_text", R"({"encoded":{}})",
         "invalid args `encoded` for command `decrypt_text`: invalid type: map, expected a string"},
        {"chat_with_ai", R"({"messages":"hi","onChunk":"__CHANNEL__:1"})",
         "invalid args `messages` for command `chat_with_ai`: invalid type: string \"hi\", expected a sequence"},
        {"chat_with_ai", R"({"messages":{}})",
         "invalid args `messages` for command `chat_with_ai`: invalid type: map, expected a sequence"},
        {"resize_pty", R"({"rows":"24","cols":80})",
         "invalid args `rows` for command `resize_pty`: invalid type: string \"24\", expected u16"},
        {"resize_pty", R"({"rows":24.0,"cols":80})",
         "invalid args `rows` for command `resize_pty`: invalid type: floating point `24.0`, expected u16"},
        {"write_to_pty", R"({"data":"say \"hi\"\n"})", nullptr},
        {"scan_url", R"({"url":{"a":"say \"hi\""}})",
         "invalid args `url` for command `scan_url`: invalid type: map, expected a string"},

        // A NUL byte in a path would cut it short: refused in every argument that names a file.
        {"scan_image_metadata", R"({"path":"ok.jpg\u0000.png"})",
         "invalid args `path` for command `scan_image_metadata`: the path holds a NUL byte, which no file name can "
         "contain"},
        {"strip_image_metadata", R"({"path":"\u0000","outputPath":"b"})",
         "invalid args `path` for command `strip_image_metadata`: the path holds a NUL byte, which no file name can "
         "contain"},
        {"strip_image_metadata", R"({"path":"a","outputPath":"/tmp/o\u0000x.jpg"})",
         "invalid args `outputPath` for command `strip_image_metadata`: the path holds a NUL byte, which no file "
         "name can contain"},
        {"scan_file", R"({"filePath":"/f\u0000"})",
         "invalid args `filePath` for command `scan_file`: the path holds a NUL byte, which no file name can "
         "contain"},
        {"save_diagram", R"({"fileName":"d\u0000.svg","contentBase64":"QQ=="})",
         "invalid args `fileName` for command `save_diagram`: the path holds a NUL byte, which no file name can "
         "contain"},
        {"scan_file", R"({"filePath":5})",
         "invalid args `filePath` for command `scan_file`: invalid type: integer `5`, expected a string"},

        // u16 bounds.
        {"resize_pty", R"({"rows":65535,"cols":0})", nullptr, "[65535,0]"},
        {"resize_pty", R"({"rows":65536,"cols":80})",
         "invalid args `rows` for command `resize_pty`: invalid value: integer `65536`, expected u16"},
        {"resize_pty", R"({"rows":24,"cols":-1})",
         "invalid args `cols` for command `resize_pty`: invalid value: integer `-1`, expected u16"},

        // Channel forms.
        {"chat_with_ai", R"({"messages":[],"onChunk":"x__CHANNEL__:7"})", nullptr, "[[],7]"},
        {"chat_with_ai", R"({"messages":[],"onChunk":"__CHANNEL__:4294967295"})", nullptr, "[[],4294967295]"},
        {"chat_with_ai", R"({"messages":[],"onChunk":"__CHANNEL__:4294967296"})",
         "invalid channel value `__CHANNEL__:4294967296`, expected a string in the `__CHANNEL__:ID` format"},
        {"chat_with_ai", R"({"messages":[],"onChunk":"__CHANNEL__:x"})",
         "invalid channel value `__CHANNEL__:x`, expected a string in the `__CHANNEL__:ID` format"},
        {"chat_with_ai", R"({"messages":[],"onChunk":"7"})",
         "invalid channel value `7`, expected a string in the `__CHANNEL__:ID` format"},
        {"chat_with_ai", R"({"messages":[],"onChunk":7})",
         "invalid args `onChunk` for command `chat_with_ai`: invalid type: integer `7`, expected a string"},

        // The first failing argument wins; later ones are not looked at.
        {"encrypt_text", R"({"plaintext":"p","password":1})",
         "invalid args `password` for command `encrypt_text`: invalid type: integer `1`, expected a string"},
        {"chat_with_ai", R"({"onChunk":"bad"})",
         "invalid args `messages` for command `chat_with_ai`: command chat_with_ai missing required key messages"},
        {"resize_pty", R"({"cols":-1})",
         "invalid args `rows` for command `resize_pty`: command resize_pty missing required key rows"},
        {"save_diagram", R"({"contentBase64":5})",
         "invalid args `fileName` for command `save_diagram`: command save_diagram missing required key fileName"},

        // Half of a cut character is refused by name, never read as some other text.
        {"encrypt_text", R"({"plaintext":"p","password":"k\ud83d","algorithm":"AES-256-GCM"})",
         "invalid args `password` for command `encrypt_text`: " LONE_SURROGATE},
        {"encrypt_text", R"({"plaintext":"p","password":"\ude00k","algorithm":"AES-256-GCM"})",
         "invalid args `password` for command `encrypt_text`: " LONE_SURROGATE},
        {"encrypt_text", R"({"plaintext":"\ud800\ud800","password":1})",
         "invalid args `plaintext` for command `encrypt_text`: " LONE_SURROGATE},
        {"chat_with_ai", R"({"messages":[{"content":["\udbff"]}],"onChunk":"__CHANNEL__:1"})",
         "invalid args `messages` for command `chat_with_ai`: " LONE_SURROGATE},
        {"greet", R"({"name":"\ud83d\ude00"})", nullptr, "\"\xf0\x9f\x98\x80\""},
        {"greet", R"({"name":"\\ud83d"})", nullptr, R"("\\ud83d")"},
        {"greet", R"({"other":"\ud83d","name":"x"})", nullptr, R"("x")"},
        {"greet", R"({"\ud83d":"y","name":"x"})", nullptr, R"("x")"},
    };
    // SCOPED_TRACE labels any failure with the command and its raw arguments. Because ASSERT_*
    // returns from the whole test body, the first fatal mismatch ends the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        zelt::testing::Invoker invoker;
        // Every case's argument text is valid JSON, so parsing must succeed here. Only decoding is
        // meant to fail.
        auto args = zelt::parse_arguments(c.args);
        ASSERT_TRUE(args) << args.error();
        auto answer = invoker.call_with(echo_table(), c.command, std::move(*args));
        // An empty answer means the name was not found, as NamesAreMatchedExactly shows. Every
        // command in the case table is registered, so the answer must be present.
        ASSERT_TRUE(answer.has_value());
        if (c.expect_error) {
            // If decoding wrongly succeeds, the echoed value is printed to show what the decoder
            // produced.
            ASSERT_FALSE(answer->ok()) << answer->value().dump();
            EXPECT_EQ(answer->error(), c.expect_error);
        } else {
            ASSERT_TRUE(answer->ok()) << answer->error();
            if (c.expect_value) {
                EXPECT_EQ(answer->value(), json::parse(c.expect_value));
            }
        }
    }
}

// Empty text, an unclosed object, an unterminated string, an unterminated string that ends in an
// escape, and a raw 0xff byte, which is never valid UTF-8. All give the same single message, with
// no detail of where the parse failed.
TEST(Arguments, TextThatIsNotJsonIsRefused) {
    for (const char* text : {"", "{", R"({"name":"x)", R"({"name":"\ud83d)", "{\"a\":\"\xff\"}"}) {
        auto args = zelt::parse_arguments(text);
        ASSERT_FALSE(args) << text;
        EXPECT_EQ(args.error(), "the arguments are not JSON");
    }
}

// raw_bytes=true sends a bytes payload instead of JSON. The decoder refuses it at the first
// required key, filePath, and names both the command and the key.
TEST(Dispatch, BytesPayloadNamesTheCommandAndKey) {
    zelt::testing::Invoker invoker;
    auto answer = invoker.call(echo_table(), "scan_file", json(), /*raw_bytes=*/true);
    ASSERT_TRUE(answer && !answer->ok());
    EXPECT_EQ(answer->error(), frame("filePath", "scan_file",
                                     "command scan_file expected a value for key filePath but the IPC call used a "
                                     "bytes payload"));
}

// Lookup is exact. Case changes, a trailing space, a prefixed name and the empty name all find
// nothing, and the answer is empty rather than an error. The not-found text is checked separately.
TEST(Dispatch, NamesAreMatchedExactly) {
    zelt::testing::Invoker invoker;
    for (const char* name : {"Greet", "GREET", "greet ", "scan_URL", "plugin:greet", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(invoker.call(echo_table(), name, json::object()).has_value());
    }
    EXPECT_EQ(zelt::command_not_found_text("Greet"), "Command Greet not found");
}

// Even a decoding failure of an asynchronous command is answered from another thread than the
// caller's. The ten-second wait makes a responder that is never called fail the test instead of
// hanging it.
TEST(Dispatch, AsynchronousDecodingFailureIsAnsweredFromTheRuntime) {
    zelt::testing::Invoker invoker;
    std::promise<std::pair<CommandResult, std::thread::id>> answered;
    auto future = answered.get_future();
    // An empty object for scan_url, so the decoder fails on the missing url key.
    Invocation inv{"scan_url", zelt::Arguments{json::object()}, invoker.app, invoker.state};
    const auto caller = std::this_thread::get_id();
    // dispatch returns true because the name exists, even though the answer comes later and
    // reports an error.
    bool found = echo_table().dispatch(std::move(inv), [&](CommandResult r) {
        answered.set_value({std::move(r), std::this_thread::get_id()});
    });
    ASSERT_TRUE(found);
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [result, thread] = future.get();
    EXPECT_NE(thread, caller);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), frame("url", "scan_url", "command scan_url missing required key url"));
}

// A synchronous command must have called the responder before dispatch returns. That is why
// answered_on is checked right after the call, with no waiting, and why it must equal the calling
// thread.
TEST(Dispatch, SynchronousCommandsAnswerOnTheCallingThreadBeforeReturning) {
    zelt::testing::Invoker invoker;
    std::optional<std::thread::id> answered_on;
    Invocation inv{"greet", zelt::Arguments{json{{"name", "x"}}}, invoker.app, invoker.state};
    echo_table().dispatch(std::move(inv), [&](CommandResult) { answered_on = std::this_thread::get_id(); });
    ASSERT_TRUE(answered_on.has_value());
    EXPECT_EQ(*answered_on, std::this_thread::get_id());
}

// Runs the real application's greet rather than the echo, and the extra key "unused" is ignored.
TEST(Greet, TheApplicationAnswersTheGreeting) {
    zelt::testing::Invoker invoker;
    auto answer = invoker.call(zelt::app::application_commands(default_settings()), "greet",
                               json{{"name", "Ada"}, {"unused", true}});
    ASSERT_TRUE(answer && answer->ok());
    EXPECT_EQ(answer->value(), "Hello, Ada! You've been greeted from C++!");
}

// In a child process, on the process's own environment, as the application
// runs: 0 when a `.env` in the working folder was read but set none of the
// variables start-up clears.
int chat_in_a_folder_whose_dotenv_names_the_inspector() {
    // mkdtemp replaces the XXXXXX in place, so folder then holds the real path. Each distinct
    // nonzero return code tells which step failed, since the parent sees only the exit code.
    char folder[] = "/tmp/zelt-dotenv-XXXXXX";
    if (!::mkdtemp(folder)) return 10;
    const std::string file = std::string(folder) + "/.env";
    // Two inspector variables plus a marker. The marker being set afterwards proves the file was
    // read, so an absent inspector variable means it was refused, not that the file was missed.
    std::ofstream(file) << "WEBKIT_INSPECTOR_SERVER=127.0.0.1:9\n"
                           "WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9\n"
                           "ZELT_TEST_DOTENV_READ=yes\n";
    ::chmod(file.c_str(), 0600);
    // Cleared first so that any value seen afterwards can only have come from the `.env`.
    // OPENROUTER_API_KEY is cleared so the chat call fails for want of a key, with no request
    // sent.
    for (const char* name :
         {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER", "ZELT_TEST_DOTENV_READ", "OPENROUTER_API_KEY"})
        ::unsetenv(name);
    // The `.env` is looked for in the working folder, so the process moves into the temporary one
    // before the call.
    if (::chdir(folder) != 0) return 11;

    zelt::testing::Invoker invoker;
    auto answer = invoker.call(zelt::app::application_commands(default_settings()), "chat_with_ai",
                               json{{"messages", json::array()}, {"onChunk", "__CHANNEL__:1"}});
    // The folder is removed before the checks. The variables the call set stay in this process's
    // environment, which is what gets inspected.
    std::filesystem::remove_all(folder);
    // Success, or no answer at all, means the key check did not stop the call as expected.
    if (!answer || answer->ok()) return 12;  // no key: answered before any request
    const char* read = std::getenv("ZELT_TEST_DOTENV_READ");
    if (!read || std::string(read) != "yes") return 13;
    if (std::getenv("WEBKIT_INSPECTOR_SERVER")) return 14;
    if (std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER")) return 15;
    return 0;
}

// The check runs in a child process because it changes the working folder and the environment.
// std::_Exit ends the child without running exit handlers, so its exit code is exactly the
// helper's return value, and only 0 passes.
TEST(Application, NoDotEnvSetsTheVariablesStartUpClears) {
    // A fresh process: the shared runtime's threads make a bare fork unsafe.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(chat_in_a_folder_whose_dotenv_names_the_inspector()), ::testing::ExitedWithCode(0), "");
}

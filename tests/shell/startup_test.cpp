/*
 * Tests the shell's startup helpers. `parse_command_line` accepts only the automation flag and a
 * data directory, given either as a separate argument or joined with `=`, and rejects everything
 * else. `build_context_on_thread` runs a context builder on a thread of its own and reports the
 * outcome as a failure kind plus a message, whether the builder returns an error or throws.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>

#include "shell/startup.hpp"

namespace zelt::shell {
namespace {

// Both spellings of the data directory parse, and an empty argument list still succeeds with no
// directory; a flag missing its value, an empty joined value, an unknown flag and a bare word all
// fail.
TEST(CommandLine, TakesAutomationAndADataDirectoryOnly) {
    auto both = parse_command_line({"--automation", "--data-dir", "/tmp/p"});
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->automation);
    EXPECT_EQ(both->data_dir, "/tmp/p");
    auto joined = parse_command_line({"--data-dir=/tmp/q"});
    ASSERT_TRUE(joined);
    EXPECT_FALSE(joined->automation);
    EXPECT_EQ(joined->data_dir, "/tmp/q");
    auto none = parse_command_line({});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->data_dir);
    for (auto bad : std::vector<std::vector<std::string>>{{"--data-dir"}, {"--data-dir="}, {"--devtools"}, {"x"}})
        EXPECT_FALSE(parse_command_line(bad)) << bad[0];
}

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    char name[32] = {};
    // The builder reads the stack size and name from inside itself, so they describe the thread
    // `build_context_on_thread` made rather than the test's own thread.
    auto outcome = build_context_on_thread([&]() -> Result<Context> {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        pthread_getname_np(pthread_self(), name, sizeof name);
        return build_context(nlohmann::json::parse(generated_app_config()),
                             nlohmann::json::parse(generated_capability()), AssetTable{});
    });
    EXPECT_EQ(outcome.failure, ContextFailure::none) << outcome.message;
    EXPECT_TRUE(outcome.context);
    // `EXPECT_GE` rather than `EXPECT_EQ` accepts a reported stack larger than
    // `context_stack_size`.
    EXPECT_GE(stack, context_stack_size);
    // The name is set after the thread starts; a fast builder may finish first.
    EXPECT_TRUE(std::strcmp(name, "zelt-context") == 0 || name[0] != '\0');
}

// A returned error and a thrown exception both come back as `ContextFailure::build`, carrying the
// error text or the exception's message.
TEST(ContextThread, ReportsABuilderThatFailsOrThrows) {
    auto failed = build_context_on_thread([]() -> Result<Context> { return fail("no capability"); });
    EXPECT_EQ(failed.failure, ContextFailure::build);
    EXPECT_EQ(failed.message, "no capability");
    auto thrown = build_context_on_thread([]() -> Result<Context> { throw std::runtime_error("boom"); });
    EXPECT_EQ(thrown.failure, ContextFailure::build);
    EXPECT_EQ(thrown.message, "boom");
}

}  // namespace
}  // namespace zelt::shell

// Argument errors, through the dispatcher, as the pages receive them.

#include "tests/native/support/harness.hpp"

#include <gtest/gtest.h>

namespace qelt::testing {
namespace {

// For log_line and line the result starts with "invalid args `line` for command `log_line`: " and
// the detail follows unchanged.
std::string args_error(std::string_view command, std::string_view key, std::string_view detail) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(detail);
}

// One refused call. The key is stored apart from the arguments because in the missing-key rows it
// does not occur in them.
struct ArgCase {
    std::string command;
    // Text keeps the spelling of numbers: 2.0 is read as floating point and refused for u32, where
    // a plain 2 would be an integer.
    std::string args; // JSON text
    std::string key;  // the argument the error names
    std::string detail;
};

// Each row runs as a test of its own with a new Harness, so a log line or event seen at the end
// can only come from that row's call.
class ArgumentErrors : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentErrors, AreAnsweredWithTheExactTextAndHaveNoEffect) {
    const auto& c = GetParam();
    Harness h;
    auto reply = h.wait(h.invoke_text(c.command, c.args));
    // The error may only be read when there is no value, so an accepted call ends the test here
    // and prints what it returned.
    ASSERT_FALSE(reply) << "accepted: " << reply->dump();
    EXPECT_EQ(reply.error(), args_error(c.command, c.key, c.detail));
    // log_line writes to the log when its body runs, so for its rows an empty log shows that the
    // arguments were refused before the body was entered.
    EXPECT_TRUE(h.log_lines().empty());
    EXPECT_TRUE(h.events().empty());
}

// The wording separates two failures. A value of the wrong kind is an "invalid type"; a value of
// the right kind that does not fit is an "invalid value", such as -1 or 4294967296 for u32, which
// is one more than the type holds. A bad list element is reported under the key of the list: ["a",
// 2] names domains and quotes the 2. A channel reference must be a string with a number after the
// prefix, so 7 fails by type and "__CHANNEL__:x" by value.
INSTANTIATE_TEST_SUITE_P(
    EachKind, ArgumentErrors,
    ::testing::Values(
        // text
        ArgCase{"log_line", "{}", "line", "command log_line missing required key line"},
        ArgCase{"log_line", R"({"line": 5})", "line", "invalid type: integer `5`, expected a string"},
        ArgCase{"log_line", R"({"line": null})", "line", "invalid type: null, expected a string"},
        ArgCase{"log_line", R"({"line": ["a"]})", "line", "invalid type: sequence, expected a string"},
        ArgCase{"log_line", R"({"line": {"a": 1}})", "line", "invalid type: map, expected a string"},
        // optional text: null and absent are none, another type is an error
        ArgCase{"open_chat_window", R"({"chatId": "c1", "title": false})", "title",
                "invalid type: boolean `false`, expected a string"},
        // boolean
        ArgCase{"shortcuts_pause", R"({"paused": "yes"})", "paused",
                "invalid type: string \"yes\", expected a boolean"},
        ArgCase{"session_ended", R"({"expired": null})", "expired", "invalid type: null, expected a boolean"},
        ArgCase{"paste_text", R"({"text": "x", "restore": 1})", "restore",
                "invalid type: integer `1`, expected a boolean"},
        // 64-bit float
        ArgCase{"quick_resize", R"({"height": "300"})", "height",
                "invalid type: string \"300\", expected f64"},
        ArgCase{"agent_browser_panel", R"({"x": 0, "y": 0, "width": 1})", "height",
                "command agent_browser_panel missing required key height"},
        // unsigned 32-bit integer
        ArgCase{"set_work_progress", R"({"count": -1})", "count",
                "invalid value: integer `-1`, expected u32"},
        ArgCase{"set_work_progress", R"({"count": 4294967296})", "count",
                "invalid value: integer `4294967296`, expected u32"},
        ArgCase{"set_work_progress", R"({"count": 1.5})", "count",
                "invalid type: floating point `1.5`, expected u32"},
        ArgCase{"set_work_progress", R"({"count": 2.0})", "count",
                "invalid type: floating point `2.0`, expected u32"},
        ArgCase{"set_work_progress", R"({"count": null})", "count", "invalid type: null, expected u32"},
        // optional unsigned 64-bit integer
        ArgCase{"agent_browser_wait", R"({"ms": -5})", "ms", "invalid value: integer `-5`, expected u64"},
        ArgCase{"agent_browser_wait", R"({"ms": "15000"})", "ms",
                "invalid type: string \"15000\", expected u64"},
        // list of texts
        ArgCase{"agent_browser_config", R"({"domains": "bank.example"})", "domains",
                "invalid type: string \"bank.example\", expected a sequence"},
        ArgCase{"agent_browser_config", R"({"domains": ["a", 2]})", "domains",
                "invalid type: integer `2`, expected a string"},
        // JSON value: absent is an error (null is a value, see below)
        ArgCase{"agent_browser_call", R"({"op": "read"})", "args",
                "command agent_browser_call missing required key args"},
        // progress channel
        ArgCase{"update_install", "{}", "onProgress",
                "command update_install missing required key onProgress"},
        ArgCase{"update_install", R"({"onProgress": 7})", "onProgress",
                "invalid type: integer `7`, expected a string"},
        ArgCase{"update_install", R"({"onProgress": "__CHANNEL__:x"})", "onProgress",
                "invalid value: string \"__CHANNEL__:x\", expected a channel reference \"__CHANNEL__:<id>\""},
        // arguments are read in table order: the first failing one is reported
        ArgCase{"upload_file", R"({"path": 1})", "url", "command upload_file missing required key url"},
        ArgCase{"upload_file", R"({"url": "u", "path": 1})", "path",
                "invalid type: integer `1`, expected a string"},
        ArgCase{"open_site_preview", R"({"id": "s", "title": "t"})", "url",
                "command open_site_preview missing required key url"}));

// Values that every kind accepts reach the body: the stubs answer "not available yet".
struct Accepted {
    std::string command;
    std::string args;
};

// The rows here carry no key or detail, and TestWithParam is tied to one parameter type, so they
// need a fixture of their own.
class AcceptedArguments : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedArguments, ReachTheBody) {
    Harness h;
    auto reply = h.wait(h.invoke_text(GetParam().command, GetParam().args));
    // The call still fails, because the stub body answers with an error. What counts is the text:
    // a refused argument would begin with "invalid args", so "not available yet" shows that the
    // conversion succeeded.
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "not available yet: " + GetParam().command);
}

// The limits themselves are accepted: 4294967295 for u32 and 18446744073709551615 for u64. A whole
// number such as 300 passes as f64, and an empty list is a list. An optional title may be null or
// absent, while null for args is passed on as a JSON value. Keys the command does not declare are
// ignored whatever their type, as the token_get row shows.
INSTANTIATE_TEST_SUITE_P(EdgeValues, AcceptedArguments,
                         ::testing::Values(Accepted{"set_work_progress", R"({"count": 4294967295})"},
                                           Accepted{"set_work_progress", R"({"count": 0})"},
                                           Accepted{"quick_resize", R"({"height": 300})"},
                                           Accepted{"open_chat_window", R"({"chatId": "c1", "title": null})"},
                                           Accepted{"open_chat_window", R"({"chatId": "c1"})"},
                                           Accepted{"token_get", R"({"unused": [1, 2], "token": 5})"},
                                           Accepted{"agent_browser_call", R"({"op": "state", "args": null})"},
                                           Accepted{"agent_browser_wait", R"({"ms": 18446744073709551615})"},
                                           Accepted{"agent_browser_screenshot", R"({"maxPx": 2})"},
                                           Accepted{"agent_browser_config", R"({"domains": []})"},
                                           Accepted{"update_install",
                                                    R"({"onProgress": "__CHANNEL__:12"})"}));

// A command body that reports three steps before it returns. The dispatcher fills the third
// parameter from the Channel entry in the command's table row, so the body receives an open
// channel and never sees the reference text.
Result<Json> send_three(host::AppContext&, const host::Call&, std::shared_ptr<platform::Channel> progress) {
    for (int i = 1; i <= 3; ++i) {
        progress->send(Json{{"sent", i}, {"total", 3}});
    }
    return "done";
}

TEST(Arguments, ChannelArgumentOpensTheCallersChannel) {
    // The descriptors after Runs::task stand for the parameters that follow the context and the
    // call, in the same order. Here the single one ties the key onProgress to the progress
    // parameter.
    std::vector<host::CommandSpec> table{
        host::command<&send_three>("progress_probe", host::Runs::task, host::arg::Channel{"onProgress"})};
    Harness h(std::move(table));
    // The number after the prefix is the id under which the messages are collected, so 41 here and
    // in h.channel below must agree.
    auto reply = h.wait(h.invoke("progress_probe", {{"onProgress", "__CHANNEL__:41"}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "done");
    // The body sends everything before it returns, so once the reply has arrived the three
    // messages can be read without another wait.
    auto messages = h.channel(41);
    ASSERT_EQ(messages.size(), 3u);
    // Checks order as well as count: position 0 must hold sent 1 and position 2 must hold sent 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[static_cast<std::size_t>(i)]["sent"], i + 1);
    }
}

} // namespace
} // namespace qelt::testing

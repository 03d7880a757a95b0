// Argument errors, through the dispatcher, as the pages receive them.

#include "tests/native/support/harness.hpp"

#include <gtest/gtest.h>

namespace qelt::testing {
namespace {

// Puts the key and the detail into the common frame of every argument error, so a case spells out
// just what differs. For log_line with key line the text starts with "invalid args `line` for
// command `log_line`: " and the detail follows.
std::string args_error(std::string_view command, std::string_view key, std::string_view detail) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(detail);
}

// The key stands apart from the args because the failing argument need not be in them: upload_file
// called with {"path": 1} fails on url, which the text does not contain at all.
struct ArgCase {
    std::string command;
    std::string args; // JSON text
    std::string key;  // the argument the error names
    std::string detail;
};

class ArgumentErrors : public ::testing::TestWithParam<ArgCase> {};

// Each case gets its own harness, so the empty log and event list at the end speak for this one
// refused call. The error text is compared whole, because the pages receive it as it is.
TEST_P(ArgumentErrors, AreAnsweredWithTheExactTextAndHaveNoEffect) {
    const auto& c = GetParam();
    Harness h;
    auto reply = h.wait(h.invoke_text(c.command, c.args));
    // Must stop the case here: the next line reads the error, which an accepted call does not
    // have. The message prints what the command answered instead.
    ASSERT_FALSE(reply) << "accepted: " << reply->dump();
    EXPECT_EQ(reply.error(), args_error(c.command, c.key, c.detail));
    // A body that ran despite the bad argument could betray itself by a log line or an event, so
    // both have to be empty.
    EXPECT_TRUE(h.log_lines().empty());
    EXPECT_TRUE(h.events().empty());
}

// The detail has three forms. An absent key gives "missing required key", a wrong JSON type gives
// "invalid type", and the right type outside the range gives "invalid value". So -1 and 4294967296
// are invalid values for a u32, while 1.5 and also 2.0 are invalid types, since a number written
// with a fraction is not taken as an integer even when it is whole. A bad list element is reported
// under the key of the list: ["a", 2] names domains and the integer 2.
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

// Every command's first required argument is checked before its body runs, whatever the body.
const std::vector<std::pair<std::string, std::string>> first_required_key = {
    {"log_line", "line"},          {"token_set", "token"},        {"quick_resize", "height"},
    {"upload_cancel", "id"},       {"shortcuts_pause", "paused"}, {"open_chat_window", "chatId"},
    {"open_site_preview", "id"},   {"session_ended", "expired"},  {"set_work_progress", "count"},
    {"notify_open", "title"},      {"shortcut_set", "kind"},      {"agent_browser_config", "domains"},
    {"agent_browser_human", "on"}, {"paste_text", "text"},        {"upload_file", "url"},
    {"download_save", "url"},      {"download_open", "url"},      {"update_install", "onProgress"},
    {"agent_browser_open", "url"}, {"agent_browser_go", "url"},   {"agent_browser_panel", "x"},
    {"agent_browser_tab", "op"},   {"agent_browser_nav", "op"},   {"agent_browser_call", "op"},
};

// Sends two bad calls per command, keeps each id with the text it must get, and checks the answers
// after everything has settled. A command whose first required key changes needs its entry in
// first_required_key changed too.
TEST(Arguments, EveryRequiredFirstKeyIsCheckedAndAnsweredOnce) {
    Harness h;
    std::vector<std::pair<std::size_t, std::string>> calls;
    for (const auto& [command, key] : first_required_key) {
        calls.emplace_back(h.invoke(command, Json::object()),
                           args_error(command, key, "command " + command + " missing required key " + key));
        // The array [1] must give the same error as the empty object, so the expected text is
        // copied from the pair added just above. This line therefore has to stay second.
        calls.emplace_back(h.invoke(command, Json::array({1})), calls.back().second); // no object: no keys
    }
    // The order matters for the count below: wait for the answers, stop the tasks, then run what
    // is still queued for the main thread. A second answer to some call then has its chance to
    // arrive before the counting starts.
    ASSERT_TRUE(h.wait_all());
    h.context().tasks.shutdown();
    h.main().run_pending();
    for (const auto& [id, text] : calls) {
        EXPECT_EQ(h.answer_count(id), 1u);
        // Comparing the whole result checks at once that the call failed and that the text is
        // right.
        EXPECT_EQ(h.wait(id), Result<Json>(fail(text)));
    }
    EXPECT_TRUE(h.log_lines().empty());
}

// Accepted values reach the body converted to the kind's C++ type; the echo bodies answer what
// they received.
Result<Json> echo_u32(host::AppContext&, const host::Call&, std::uint32_t v) {
    // The largest value, 4294967295, has to come back unchanged, which a detour through a signed
    // 32-bit integer would break.
    return v;
}
// JSON comparison treats 300 and 300.0 as equal, so the reply also says whether the number is held
// as a float.
Result<Json> echo_f64(host::AppContext&, const host::Call&, double v) {
    return Json{{"float", v}, {"typed", Json(v).is_number_float()}};
}
Result<Json> echo_opt_text(host::AppContext&, const host::Call&, std::string chat,
                           std::optional<std::string> title) {
    return Json{{"chat", chat}, {"title", title ? Json(*title) : Json("<none>")}};
}
// The marker is a text, so no number the caller sends can be mistaken for it.
Result<Json> echo_opt_u64(host::AppContext&, const host::Call&, std::optional<std::uint64_t> ms) {
    return ms ? Json(*ms) : Json("<none>");
}
// The value is wrapped in an object, so a null argument shows up as {"value": null} and not as a
// bare null reply.
Result<Json> echo_value(host::AppContext&, const host::Call&, Json v) {
    return Json{{"value", v}};
}
// An empty list has to come back as [] and not as null.
Result<Json> echo_texts(host::AppContext&, const host::Call&, std::vector<std::string> v) {
    return v;
}
Result<Json> echo_opt_bool(host::AppContext&, const host::Call&, std::optional<bool> v) {
    return v ? Json(*v) : Json("<none>");
}

struct Accepted {
    std::string command;
    std::string args;
    std::string answer; // JSON text
};

class AcceptedArguments : public ::testing::TestWithParam<Accepted> {};

// Uses a table of its own, so the converted values can be observed without the effects of the real
// commands. The echo bodies are spread over main and task, which takes the conversion through both
// ways of running.
TEST_P(AcceptedArguments, ReachTheBodyAsTheirKind) {
    using namespace host::arg;
    // The argument descriptors follow the order of the body's parameters after the context and the
    // call: Text{"chatId"} fills chat and OptText{"title"} fills title.
    std::vector<host::CommandSpec> table{
        host::command<&echo_u32>("echo_u32", host::Runs::main, U32{"count"}),
        host::command<&echo_f64>("echo_f64", host::Runs::main, F64{"height"}),
        host::command<&echo_opt_text>("echo_opt_text", host::Runs::main, Text{"chatId"}, OptText{"title"}),
        host::command<&echo_opt_u64>("echo_opt_u64", host::Runs::task, OptU64{"ms"}),
        host::command<&echo_value>("echo_value", host::Runs::task, Value{"args"}),
        host::command<&echo_texts>("echo_texts", host::Runs::main, Texts{"domains"}),
        host::command<&echo_opt_bool>("echo_opt_bool", host::Runs::task, OptBool{"newTab"})};
    // The table is moved into the harness and must not be used after this line.
    Harness h(std::move(table));
    auto reply = h.wait(h.invoke_text(GetParam().command, GetParam().args));
    ASSERT_TRUE(reply) << reply.error();
    // Both sides are compared as JSON values, so spacing and key order in the expected text do not
    // matter.
    EXPECT_EQ(*reply, Json::parse(GetParam().answer));
}

// The limits are the last accepted values: 4294967295 is the largest u32, and 4294967296 is
// refused in the error cases above. The other cases fix that unknown keys are ignored, an integer
// is accepted for a float, and null is none for an optional argument but a real value for a JSON
// one.
INSTANTIATE_TEST_SUITE_P(
    EdgeValues, AcceptedArguments,
    ::testing::Values(
        Accepted{"echo_u32", R"({"count": 4294967295})", "4294967295"},
        Accepted{"echo_u32", R"({"count": 0, "unused": "x"})", "0"},
        Accepted{"echo_f64", R"({"height": 300})", R"({"float": 300.0, "typed": true})"},
        Accepted{"echo_f64", R"({"height": -0.5})", R"({"float": -0.5, "typed": true})"},
        Accepted{"echo_opt_text", R"({"chatId": "c1", "title": null})",
                 R"({"chat": "c1", "title": "<none>"})"},
        Accepted{"echo_opt_text", R"({"chatId": "c1"})", R"({"chat": "c1", "title": "<none>"})"},
        Accepted{"echo_opt_text", R"({"chatId": "", "title": "Т"})", R"({"chat": "", "title": "Т"})"},
        Accepted{"echo_opt_u64", R"({"ms": 18446744073709551615})", "18446744073709551615"},
        Accepted{"echo_opt_u64", R"({"ms": null})", R"("<none>")"},
        Accepted{"echo_value", R"({"args": null})", R"({"value": null})"},
        Accepted{"echo_value", R"({"args": {"target": 3}})", R"({"value": {"target": 3}})"},
        Accepted{"echo_texts", R"({"domains": []})", "[]"},
        Accepted{"echo_texts", R"({"domains": ["a", "b"]})", R"(["a", "b"])"},
        Accepted{"echo_opt_bool", R"({})", R"("<none>")"},
        Accepted{"echo_opt_bool", R"({"newTab": false})", "false"}));

// Sends its messages before it returns, so they precede the final answer "done".
Result<Json> send_three(host::AppContext&, const host::Call&, std::shared_ptr<platform::Channel> progress) {
    for (int i = 1; i <= 3; ++i) {
        progress->send(Json{{"sent", i}, {"total", 3}});
    }
    return "done";
}

// The number after the prefix "__CHANNEL__:" is the channel's id, so what the body sends must turn
// up under 41.
TEST(Arguments, ChannelArgumentOpensTheCallersChannel) {
    std::vector<host::CommandSpec> table{
        host::command<&send_three>("progress_probe", host::Runs::task, host::arg::Channel{"onProgress"})};
    Harness h(std::move(table));
    auto reply = h.wait(h.invoke("progress_probe", {{"onProgress", "__CHANNEL__:41"}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "done");
    auto messages = h.channel(41);
    // Has to be an assertion that stops the test, because the loop below indexes three messages.
    ASSERT_EQ(messages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Checks the order as well as the content: index 0 must hold sent 1, index 2 must hold
        // sent 3.
        EXPECT_EQ(messages[static_cast<std::size_t>(i)]["sent"], i + 1);
    }
}

} // namespace
} // namespace qelt::testing

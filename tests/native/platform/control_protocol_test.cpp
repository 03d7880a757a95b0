/*
 * Checks the line-based control requests against a fake shell with one window. A request line goes
 * to handle_control_request, work for the main thread runs from the shell's queue, and the answer
 * comes back as JSON with "ok" and either a value or an error. An "id" in the request is repeated
 * in the answer.
 */
#include "platform/control_protocol.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_shell.hpp"
#include "platform/local_pages.hpp"

namespace qelt::platform {
namespace {

struct ControlTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(shell.create_window({.label = "main", .url = page_url("/index.html"), .title = "Квелт"}));
        shell.set_eval_answer([](std::string_view, std::string_view script) -> Result<Json> {
            if (script == "return document.title")
                return Json("Квелт");
            return qelt::fail("ReferenceError: x");
        });
    }
    // Sends one line and pumps the main thread until it is answered.
    Json ask(std::string_view line) {
        // Stays empty until the callback runs. Evaluating a script may answer only from the queue,
        // so the queue is run before the check.
        std::optional<Json> answer;
        handle_control_request(hooks, line, [&](Json a) { answer = std::move(a); });
        shell.queue().run_pending();
        EXPECT_TRUE(answer.has_value()) << line;
        return answer.value_or(Json());
    }
    fake::FakeShell shell;
    // Holds the shell, which is therefore declared first. The function supplies the answer to
    // "events".
    ControlHooks hooks{shell, [] { return Json::array({{{"event", "e"}}}); }};
};

TEST_F(ControlTest, Requests) {
    EXPECT_EQ(ask(R"({"id":1,"op":"eval","label":"main","script":"return document.title"})"),
              (Json{{"id", 1}, {"ok", true}, {"value", "Квелт"}}));
    EXPECT_EQ(ask(R"({"id":2,"op":"eval","label":"main","script":"x"})"),
              (Json{{"id", 2}, {"ok", false}, {"error", "ReferenceError: x"}}));
    EXPECT_EQ(ask(R"({"id":3,"op":"eval","label":"gone","script":"1"})")["error"], "no window gone");
    EXPECT_EQ(
        ask(R"({"op":"windows"})")["value"],
        Json::parse(
            R"([{"label":"main","url":"qelt-app://localhost/index.html","title":"Квелт","visible":true}])"));
    EXPECT_EQ(ask(R"({"op":"events"})")["value"], Json::parse(R"([{"event":"e"}])"));
    EXPECT_TRUE(ask(R"({"op":"emit","event":"tick","payload":7})")["ok"]);
    // The request names no window, and the event is delivered to the open one.
    EXPECT_EQ(shell.deliveries(), (std::vector<fake::FakeShell::Delivery>{{"main", "tick", 7}}));
    EXPECT_FALSE(shell.quit_requested());
    EXPECT_TRUE(ask(R"({"op":"quit"})")["ok"]);
    EXPECT_TRUE(shell.quit_requested());
}

TEST_F(ControlTest, BadRequestsAreAnsweredWithAnError) {
    // In order: no JSON, no object, an operation that is not a text, a missing script, a missing
    // event name and an unknown operation.
    for (const char* line : {"", "nonsense", "[]", R"({"op":1})", R"({"op":"eval","label":"main"})",
                             R"({"op":"emit"})", R"({"op":"fly"})"}) {
        auto answer = ask(line);
        EXPECT_EQ(answer["ok"], false) << line;
        EXPECT_TRUE(answer["error"].is_string()) << line;
    }
}

} // namespace
} // namespace qelt::platform

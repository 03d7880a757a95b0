#include "browser/page_call.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

#include "platform/fake/fake_agent_views.hpp"
#include "platform/fake/fake_shell.hpp"

namespace qelt::browser {
namespace {

using namespace std::chrono_literals;

// An agent tab over the fake shell; page calls are awaited on a thread of their own while the test
// pumps the main thread, and time out on a timer service of the steady clock.
struct PageCall : ::testing::Test {
    platform::fake::FakeShell shell;
    platform::fake::FakeAgentViews views{shell};
    AgentBrowser state;
    MemoryLogSink log;
    ThreadPool tasks{{.name = "tasks", .min_threads = 1, .max_threads = 4}};
    TimerService timers;
    AgentApp app{&state, &views, &shell, &shell.events(), &shell.main_thread(), &tasks, &log, std::nullopt};

    // One page call, awaited on the calling thread (which must not be the main thread).
    Result<Json> page_call_now(std::string_view label, std::string_view op, const Json& args,
                               std::chrono::milliseconds limit) {
        auto answer = std::make_shared<std::promise<Result<Json>>>();
        auto got = answer->get_future();
        page_call(app, timers, label, op, args, limit, std::nullopt,
                  [answer](Result<Json> value) { answer->set_value(std::move(value)); });
        answer.reset();
        try {
            return got.get();
        } catch (const std::future_error&) {
            return fail("the page call ended without an answer");
        }
    }

    void SetUp() override {
        ASSERT_TRUE(shell.create_window({.label = "main"}));
        for (auto label : {"agent-tab-1", "agent-tab-2"})
            ASSERT_TRUE(views.add_child({.label = label, .url = "https://example.org/"}, "main", {}));
    }

    // Starts calls off the main thread; `finish` pumps the main thread until they have ended.
    struct Calls {
        std::vector<Result<Json>> results;
        std::atomic<std::size_t> ended = 0;
        std::vector<std::jthread> workers;
    };
    void start(Calls& calls, std::string label, std::string op, Json args,
               std::chrono::milliseconds limit = 2s) {
        const auto index = calls.results.size();
        calls.results.emplace_back(Json());
        calls.workers.emplace_back([this, &calls, index, label, op, args, limit] {
            auto got = page_call_now(label, op, args, limit);
            calls.results[index] = std::move(got);
            ++calls.ended;
            shell.queue().wake();
        });
    }
    void finish(Calls& calls) {
        EXPECT_TRUE(shell.queue().run_until([&] { return calls.ended == calls.workers.size(); }, 20s));
        calls.workers.clear();
    }
    Result<Json> call(std::string label, std::string op, Json args) {
        Calls calls;
        calls.results.reserve(1);
        start(calls, label, op, args);
        finish(calls);
        return calls.results[0];
    }
    // Runs main-thread tasks one by one until the view has been handed a script, and no further.
    void hand_over_only() {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::ranges::none_of(views.calls(), [](const auto& c) { return c.starts_with("eval"); }) &&
               std::chrono::steady_clock::now() < deadline) {
            if (!shell.queue().run_one())
                std::this_thread::sleep_for(1ms);
        }
    }

    // The page answers every script with `text` as the value of the call script.
    void answer(Json value) {
        views.set_eval_answer([value](std::string_view, std::string_view) -> Result<Json> { return value; });
    }
};

TEST_F(PageCall, HandsTheCallScriptToTheViewAndDecodesTheAnswer) {
    std::string seen;
    views.set_eval_answer([&](std::string_view label, std::string_view script) -> Result<Json> {
        seen = std::string(label) + "|" + std::string(script);
        return Json(R"({"ok":true,"v":{"count":3}})");
    });
    EXPECT_EQ(call("agent-tab-2", "read", {{"maxChars", 500}}), (Json{{"count", 3}}));
    const auto attr = page_attr(state).value();
    EXPECT_EQ(seen, "agent-tab-2|return " + call_script("read", {{"maxChars", 500}}, attr));

    answer(Json(R"({"ok":false,"error":"Нет действия State"})"));
    EXPECT_EQ(call("agent-tab-1", "State", Json::object()), fail("Нет действия State"));
    answer(Json{{"ok", true}});
    EXPECT_EQ(call("agent-tab-1", "state", Json::object()), fail(std::string(page_wrong_answer_text)));
}

TEST_F(PageCall, OneAttributeNameForTheWholeProcess) {
    std::vector<std::string> scripts;
    std::mutex mutex;
    views.set_eval_answer([&](std::string_view, std::string_view script) -> Result<Json> {
        std::lock_guard hold(mutex);
        scripts.emplace_back(script);
        return Json(R"({"ok":true})");
    });
    // Two calls that start together in a fresh state make the name once.
    Calls calls;
    calls.results.reserve(2);
    start(calls, "agent-tab-1", "state", {});
    start(calls, "agent-tab-2", "state", {});
    finish(calls);
    ASSERT_TRUE(calls.results[0] && calls.results[1]);
    const auto attr = page_attr(state).value();
    EXPECT_TRUE(attr.starts_with("data-v"));
    EXPECT_EQ(attr.size(), 6u + 16u);
    ASSERT_EQ(scripts.size(), 2u);
    for (const auto& script : scripts)
        EXPECT_TRUE(script.ends_with(",\"" + attr + "\",null)")) << script.substr(script.size() - 40);
    // Later calls, in tabs opened later too, keep it.
    ASSERT_TRUE(views.add_child({.label = "agent-tab-3", .url = "about:blank"}, "main", {}));
    EXPECT_TRUE(call("agent-tab-3", "state", {}));
    EXPECT_EQ(page_attr(state).value(), attr);
}

TEST_F(PageCall, SilenceAndGoneViewsAnswerTheTimeoutText) {
    const auto silent = fail(std::string(page_silent_text));
    // Nothing runs on the main thread after the hand-over: the answer never comes.
    Result<Json> got = Json();
    {
        std::jthread worker([&] { got = page_call_now("agent-tab-1", "state", {}, 300ms); });
        hand_over_only();
    }
    EXPECT_EQ(got, silent);

    // The callback is released unanswered (the loop dropped it): at once, long before the limit.
    views.clear_calls();
    shell.queue().run_pending();
    const auto began = std::chrono::steady_clock::now();
    {
        std::jthread worker([&] { got = page_call_now("agent-tab-1", "state", {}, 30s); });
        hand_over_only();
        shell.queue().stop();
    }
    EXPECT_EQ(got, silent);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
}

TEST_F(PageCall, ShellFailuresAnswerInRussianWithTheEnginesTextInTheLog) {
    views.set_eval_answer([](std::string_view, std::string_view) -> Result<Json> {
        return fail("JavaScript execution failed\nat line 1");
    });
    EXPECT_EQ(call("agent-tab-1", "state", {}), fail(std::string(page_wrong_answer_text)));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[agent-browser] the page of agent-tab-1 could not run the agent's "
                                        "script: JavaScript execution failed\\nat line 1"}));

    // The view goes between the hand-over and the answer, which the shell then makes an error.
    views.set_eval_answer([](std::string_view, std::string_view) -> Result<Json> {
        return fail("the web view was destroyed");
    });
    views.clear_calls();
    Calls calls;
    calls.results.reserve(1);
    start(calls, "agent-tab-1", "state", {});
    hand_over_only();
    views.vanish("agent-tab-1");
    finish(calls);
    EXPECT_EQ(calls.results[0], fail(std::string(page_silent_text)));

    // A view that is gone before the call is refused, in the program's own words.
    EXPECT_EQ(call("agent-tab-9", "state", {}),
              fail("Вкладка agent-tab-9 не найдена - возможно, её уже закрыли"));
}

TEST_F(PageCall, APoisonedAttributeLockIsReported) {
    try {
        auto held = state.page_attr.lock();
        throw std::runtime_error("a task failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(call("agent-tab-1", "state", {}), fail(std::string(poisoned_lock_text)));
    EXPECT_TRUE(views.calls().empty() || views.calls().back().find("eval") == std::string::npos);
}

} // namespace
} // namespace qelt::browser

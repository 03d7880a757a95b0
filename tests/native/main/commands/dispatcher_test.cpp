/*
 * Drives the command dispatcher through a Harness and checks that a call gets one answer however
 * its body ends: a returned value, an exception, a task the pool drops, or a continuation that is
 * called twice or never. Tests hand the Harness a command table, invoke by name and use the id
 * from invoke to wait for the answer or count answers. Two mutex-guarded maps, gates and parked,
 * let a test hold back bodies that run on worker threads. Counts become final once the task pool
 * is shut down and the main queue has been run, so the checks against a second answer do those
 * steps first.
 */
#include "main/commands/reply_once.hpp"
#include "tests/native/support/harness.hpp"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace qelt::testing {
namespace {

using host::AppContext;
using host::Call;
using host::Runs;

// Answers with whether the running thread is the main one, so the reply itself tells where the
// dispatcher placed the body.
Result<Json> on_main(AppContext& ctx, const Call&) {
    return ctx.main.is_main_thread();
}
Result<Json> answer_ran(AppContext&, const Call&) {
    return "ran";
}
Result<Json> throw_inside(AppContext&, const Call&) {
    throw std::runtime_error("index out of range");
}
Result<Json> label_from_main(AppContext& ctx, const Call& call) {
    // Hops from a worker to the main thread and blocks until the lambda has run there, which is
    // why capturing call by reference holds. The hop can fail by itself, so its error is passed on
    // as the command's answer.
    auto label = ctx.main.call([&] { return call.caller.label; });
    if (!label) {
        return fail(label.error());
    }
    return *label;
}

TEST(Dispatch, UnknownNamesAreNotFound) {
    Harness h;
    // Near misses of real names: other case, a trailing space, a cut or added letter, an empty
    // string. Matching is exact, with no trimming or case folding. The plugin name gets the same
    // answer here because this test sets no plugin handler.
    for (std::string name : {"Log_line", "log_line ", "log_lin", "", "quick_resizes",
                             "agent_browser_screenshot_", "plugin:fs|read_file"}) {
        auto reply = h.call(name, {{"line", "x"}});
        ASSERT_FALSE(reply) << name;
        EXPECT_EQ(reply.error(), "Command " + name + " not found");
    }
    EXPECT_TRUE(h.log_lines().empty());
}

Result<Json> answer_name(AppContext&, const Call& call) {
    return std::string(call.name);
}

TEST(Dispatch, EveryCommandNameIsRoutedAndAnsweredExactlyOnce) {
    // The table's names and threads, with bodies that answer their name (those that answer later
    // through their `Later`).
    auto table = host::default_command_table();
    // Swaps the bodies but keeps the real names and thread choices, so routing is tested without
    // running the real commands.
    for (auto& spec : table) {
        spec.run = [](AppContext& ctx, const Call& call, const host::ArgReader&) {
            auto name = answer_name(ctx, call);
            // A command with a Later answers twice here, through it and through the returned
            // value. The count of 1 below shows that one of the two is delivered.
            if (call.later)
                call.later(name);
            return name;
        };
    }
    Harness h(std::move(table));
    std::vector<std::pair<std::size_t, std::string>> ids;
    // The first table was moved into the harness, so a second one supplies the names. They are
    // copied into strings because this table is gone after the loop.
    for (const auto& spec : host::default_command_table()) {
        ids.emplace_back(h.invoke(spec.name), std::string(spec.name));
    }
    ASSERT_TRUE(h.wait_all());
    h.context().tasks.shutdown(); // every task has ended: no late second answer can come
    // Answers already posted to the main thread are still queued at this point; without this step
    // a duplicate could go uncounted.
    h.main().run_pending();
    for (const auto& [id, name] : ids) {
        EXPECT_EQ(h.answer_count(id), 1u) << name;
        EXPECT_EQ(h.wait(id), Result<Json>(name));
    }
}

TEST(Dispatch, MainCommandsAnswerInsideInvokeTasksOnAWorker) {
    std::vector<host::CommandSpec> table{host::command<&on_main>("on_main_probe", Runs::main),
                                         host::command<&on_main>("on_task_probe", Runs::task)};
    Harness h(std::move(table));
    auto main_call = h.invoke("on_main_probe");
    // The count is read before anything runs the main queue, so 1 means the body ran inside invoke
    // itself.
    EXPECT_EQ(h.answer_count(main_call), 1u) << "answered before invoke returned";
    EXPECT_EQ(h.wait(main_call), Result<Json>(true));
    EXPECT_EQ(h.wait(h.invoke("on_task_probe")), Result<Json>(false));
}

// A task whose body waits until the test opens its gate, named by its `gate` argument.
std::mutex gates_mutex;
// An entry must be in place before its task is invoked, because gated looks it up with at(), which
// throws for an unknown name.
std::map<std::string, std::shared_future<void>> gates;

Result<Json> gated(AppContext&, const Call&, std::string gate) {
    std::shared_future<void> opened;
    {
        std::lock_guard hold(gates_mutex);
        // The future is copied under the lock and waited on after it is released. Waiting with the
        // lock held would keep the other task from finding its gate.
        opened = gates.at(gate);
    }
    opened.wait();
    return gate;
}

TEST(Dispatch, SlowTasksAnswerInTheOrderTheyFinish) {
    std::promise<void> first_gate, second_gate;
    {
        std::lock_guard hold(gates_mutex);
        gates = {{"first", first_gate.get_future().share()}, {"second", second_gate.get_future().share()}};
    }
    Harness h({host::command<&gated>("gated_task", Runs::task, host::arg::Text{"gate"})});
    auto first = h.invoke("gated_task", {{"gate", "first"}});
    auto second = h.invoke("gated_task", {{"gate", "second"}});
    EXPECT_TRUE(h.answers().empty()) << "invoke returns before a task ends";

    // The second task can end only if the pool runs it while the first is still blocked, so this
    // test needs at least two workers.
    second_gate.set_value();
    EXPECT_EQ(h.wait(second), Result<Json>("second"));
    EXPECT_EQ(h.answer_count(first), 0u);
    first_gate.set_value();
    EXPECT_EQ(h.wait(first), Result<Json>("first"));

    auto answers = h.answers();
    ASSERT_EQ(answers.size(), 2u);
    // Answers are listed in the order they arrived: invoked as first, second, but answered as
    // second, first.
    EXPECT_EQ(answers[0].call, second);
    EXPECT_EQ(answers[1].call, first);
}

TEST(Dispatch, TaskCanWaitForTheMainThread) {
    Harness h({host::command<&label_from_main>("main_hop_task", Runs::task)});
    // The worker waits for the main thread while this thread waits for the answer, so wait must
    // run main-thread work meanwhile or both would block forever.
    EXPECT_EQ(h.wait(h.invoke("main_hop_task", {}, "chat-7")), Result<Json>("chat-7"));
}

TEST(Dispatch, ThrowingBodyIsAnsweredOnceAndLogged) {
    // The same outcome is required whether the body runs on the main thread, as a task or as a
    // later command.
    for (auto runs : {Runs::main, Runs::task, Runs::later}) {
        std::vector<host::CommandSpec> table{
            {"throwing_cmd", runs,
             [](AppContext& c, const Call& k, const host::ArgReader&) { return throw_inside(c, k); }}};
        Harness h(std::move(table));
        auto id = h.invoke("throwing_cmd");
        auto reply = h.wait(id);
        ASSERT_FALSE(reply);
        // The caller gets a general message with the command name; the exception's own text goes
        // to the log alone.
        EXPECT_EQ(reply.error(), "Внутренняя ошибка команды throwing_cmd");
        EXPECT_EQ(h.log_lines(), std::vector<std::string>{"[command] throwing_cmd: index out of range"});
        h.context().tasks.shutdown();
        EXPECT_EQ(h.answer_count(id), 1u);
    }
}

TEST(Dispatch, TaskDroppedByAStoppedPoolIsStillAnswered) {
    Harness h({host::command<&answer_ran>("late_task", Runs::task)});
    // The pool is stopped before the call, so the body never runs. The error in place of "ran"
    // comes from the reply being released unused.
    h.context().tasks.shutdown(ThreadPool::Drain::drop_queued);
    auto reply = h.wait(h.invoke("late_task"));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Команда late_task не ответила");
}

// Bodies that answer later park their answer here, by the `how` argument.
std::mutex parked_mutex;
std::map<std::string, host::Later> parked;

// Three outcomes by how: "refuse" returns a failure, which becomes the answer; "drop" lets answer
// be destroyed uncalled on return; any other value moves it into parked under that key. A
// successful Status sends no answer by itself.
Status park(AppContext&, const Call&, host::Later answer, std::string how) {
    if (how == "refuse")
        return fail("Сначала открой страницу");
    if (how != "drop") {
        std::lock_guard hold(parked_mutex);
        parked[how] = std::move(answer);
    }
    return {};
}

TEST(Dispatch, LaterCommandsAnswerWhenTheirContinuationEnds) {
    Harness h({host::later_command<&park>("park_cmd", host::arg::Text{"how"})});
    // A refusal at the start is the answer at once; an answer released uncalled still answers.
    EXPECT_EQ(h.call("park_cmd", {{"how", "refuse"}}), Result<Json>(fail("Сначала открой страницу")));
    EXPECT_EQ(h.call("park_cmd", {{"how", "drop"}}), Result<Json>(fail("Команда park_cmd не ответила")));
    // A number is not accepted for a text argument, so the call fails.
    EXPECT_FALSE(h.call("park_cmd", {{"how", 5}}));

    // The task that began the call has ended long before the answer: no thread holds the call.
    auto first = h.invoke("park_cmd", {{"how", "first"}});
    auto second = h.invoke("park_cmd", {{"how", "second"}});
    auto both_parked = [] {
        std::lock_guard hold(parked_mutex);
        return parked.size() == 2;
    };
    // The bodies park on workers and do not signal the main thread, so the test polls in 2 ms
    // slices while still running main work. After 5 s the loop gives up and the assertion below
    // reports it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!both_parked() && std::chrono::steady_clock::now() < deadline)
        h.main().run_until(both_parked, 2ms);
    ASSERT_TRUE(both_parked());
    h.context().tasks.shutdown();
    EXPECT_EQ(h.answer_count(first) + h.answer_count(second), 0u);
    host::Later first_answer, second_answer;
    {
        std::lock_guard hold(parked_mutex);
        // These are copies. Clearing the map then drops its own copies, which does not count as a
        // release while these two still live: first has no answer yet further down.
        first_answer = parked.at("first");
        second_answer = parked.at("second");
        parked.clear();
    }
    // A continuation may be called from a thread that is neither main nor a pool worker. The
    // second call is ignored, and join makes sure both have happened before the checks.
    std::thread([&] {
        second_answer(Json("второй"));
        second_answer(Json("again"));
    }).join();
    EXPECT_EQ(h.wait(second), Result<Json>("второй"));
    EXPECT_EQ(h.answer_count(first), 0u);
    first_answer(fail("Страница так и не ответила"));
    EXPECT_EQ(h.wait(first), Result<Json>(fail("Страница так и не ответила")));
    // Releasing a continuation that has already been used must not add the "не ответила" answer
    // that an unused one gives.
    first_answer = nullptr;
    second_answer = nullptr;
    h.main().run_pending();
    EXPECT_EQ(h.answer_count(first), 1u);
    EXPECT_EQ(h.answer_count(second), 1u);
}

TEST(Dispatch, CallFromAnotherThreadRunsOnTheMainThread) {
    Harness h({host::command<&on_main>("on_main_probe", Runs::main)});
    std::size_t id = 0;
    std::thread other([&] { id = h.invoke("on_main_probe"); });
    // The join orders the write to id before the reads below.
    other.join();
    EXPECT_EQ(h.answer_count(id), 0u) << "waits for the main thread";
    EXPECT_EQ(h.wait(id), Result<Json>(true));
}

TEST(Dispatch, PluginOperationsGoToTheServicesAndAreAnsweredOnce) {
    // Stands in for the services behind plugin operations. It answers one name twice and lets the
    // reply of any other name be destroyed unused, covering both ways to break the one-answer
    // rule.
    struct Services final : platform::InvokeHandler {
        std::vector<std::string> names;
        void invoke(const platform::Caller&, std::string_view name, Json, platform::Reply reply) override {
            names.emplace_back(name);
            if (name == "plugin:app|version") {
                reply(Json("0.4.8"));
                reply(Json("again"));
            } // any other operation drops its reply
        }
    } services;
    Harness h;
    h.dispatcher().set_plugin_handler(&services);
    auto version = h.invoke("plugin:app|version");
    auto dropped = h.invoke("plugin:fs|read_file", {{"path", "/tmp/x"}});
    EXPECT_EQ(h.wait(version), Result<Json>("0.4.8"));
    EXPECT_EQ(h.wait(dropped), Result<Json>(fail("Команда plugin:fs|read_file не ответила")));
    EXPECT_EQ(h.answer_count(version), 1u);
    EXPECT_EQ(services.names, (std::vector<std::string>{"plugin:app|version", "plugin:fs|read_file"}));
    // With a plugin handler set, a name from the command table still reaches its own command.
    EXPECT_EQ(h.call("log_line", {{"line", "still mine"}}), Result<Json>(nullptr));
}

TEST(OnceReply, AnswersOnceAndAnswersItselfWhenDropped) {
    // Declared outside the scopes because a reply may call its callback from its destructor.
    std::vector<Result<Json>> got;
    {
        host::OnceReply reply("token_get", [&](Result<Json> r) { got.push_back(std::move(r)); });
        reply(Json("a"));
        reply(Json("b"));
    }
    {
        host::OnceReply dropped("paste_text", [&](Result<Json> r) { got.push_back(std::move(r)); });
        // Moving hands over the duty to answer. Both objects die at the end of this scope, yet one
        // answer is added, so the total is 2: "a" and the failure for paste_text.
        host::OnceReply moved(std::move(dropped));
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], Result<Json>("a"));
    EXPECT_EQ(got[1], Result<Json>(fail("Команда paste_text не ответила")));
}

// log_line, the one command built fully here.
TEST(LogLine, WritesTheTaggedLineAndAnswersNull) {
    Harness h;
    EXPECT_EQ(h.call("log_line", {{"line", "boot ok"}}), Result<Json>(nullptr));
    EXPECT_EQ(h.call("log_line", {{"line", ""}}), Result<Json>(nullptr));
    EXPECT_EQ(h.call("log_line", {{"line", "Привет, 世界"}}, "quick"), Result<Json>(nullptr));
    // The tag is "[ui]" whatever window label the call carries, and an empty line is still written
    // as the bare tag.
    EXPECT_EQ(h.log_lines(), (std::vector<std::string>{"[ui] boot ok", "[ui] ", "[ui] Привет, 世界"}));
}

TEST(LogLine, LineBreaksCannotForgeAnotherLine) {
    Harness h;
    EXPECT_TRUE(h.call("log_line", {{"line", "crash\n[shortcut] quick Ctrl+Q\r\nend"}}));
    // Line feed and carriage return become the two-character texts \n and \r, so the whole input
    // stays one log entry.
    EXPECT_EQ(h.log_lines(), std::vector<std::string>{"[ui] crash\\n[shortcut] quick Ctrl+Q\\r\\nend"});
}

TEST(LogLine, WrongArgumentWritesNothing) {
    Harness h;
    EXPECT_FALSE(h.call("log_line", {{"line", 42}}));
    EXPECT_FALSE(h.call("log_line", Json::object()));
    EXPECT_TRUE(h.log_lines().empty());
}

} // namespace
} // namespace qelt::testing

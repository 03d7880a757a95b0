#pragma once

// A test bench for the command layer: the dispatcher over the in-memory shell (its main thread is
// a queue that the test pumps), real worker pools, a fake clock, and recorders for replies,
// channel messages, events and log lines. Calls go in as a name and JSON arguments, as the bridge
// would hand them over (`invoke`), or as a page's message through the fake shell's bridge
// (`shell().page_invoke`, for a window the test created).
//
//     qelt::testing::Harness h;
//     auto reply = h.call("log_line", {{"line", "hi"}});     // pumps until the reply arrives
//     EXPECT_EQ(h.log_lines(), std::vector<std::string>{"[ui] hi"});

#include "base/log.hpp"
#include "base/main_thread.hpp"
#include "base/thread_pool.hpp"
#include "base/timers.hpp"
#include "main/app/app_context.hpp"
#include "main/app/app_state.hpp"
#include "main/commands/command_table.hpp"
#include "main/commands/dispatcher.hpp"
#include "platform/bridge.hpp"
#include "platform/fake/fake_agent_views.hpp"
#include "platform/fake/fake_shell.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::testing {

using platform::Json;
using namespace std::chrono_literals;

struct RecordedEvent {
    std::optional<std::string> target; // none: sent to every own view
    std::string name;
    Json payload;
    bool operator==(const RecordedEvent&) const = default;
};

// An event sink that keeps what it was given, in send order. Thread-safe.
class RecordingEvents final : public platform::EventSink {
  public:
    void emit(std::string_view event, Json payload) override {
        std::lock_guard hold(mutex_);
        events_.push_back({std::nullopt, std::string(event), std::move(payload)});
    }
    void emit_to(std::string_view label, std::string_view event, Json payload) override {
        std::lock_guard hold(mutex_);
        events_.push_back({std::string(label), std::string(event), std::move(payload)});
    }
    std::vector<RecordedEvent> events() const {
        std::lock_guard hold(mutex_);
        return events_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
};

class Harness {
  public:
    // One reply as the page received it.
    struct Answer {
        std::size_t call;
        Result<Json> value;
    };

    // `task_threads`: the most workers of the async pool.
    explicit Harness(std::vector<host::CommandSpec> table = host::default_command_table(),
                     std::size_t task_threads = 16)
        : tasks_({.name = "test-async",
                  .min_threads = std::min<std::size_t>(2, task_threads),
                  .max_threads = task_threads,
                  .on_error = {}}),
          blocking_({.name = "test-blocking", .min_threads = 1, .max_threads = 8, .on_error = {}}),
          timers_(clock_), context_{shell_.queue(), tasks_, blocking_, timers_,
                                    events_,        log_,   state_,    shell_},
          dispatcher_(context_, std::move(table)) {
        shell_.set_invoke_handler(&dispatcher_);
        context_.agent_views = &agent_views_;
    }

    ~Harness() {
        // Tasks still running must not wait for a main thread that nobody pumps any more.
        shell_.queue().stop();
        tasks_.shutdown();
        blocking_.shutdown();
    }

    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Hands a call to the dispatcher as the bridge does, on the main thread; returns its number.
    std::size_t invoke(std::string_view name, Json args = Json::object(), std::string label = "main") {
        std::size_t id;
        {
            std::lock_guard hold(mutex_);
            id = next_call_++;
        }
        platform::Caller caller{label, "qelt-app://localhost/index.html",
                                [this](std::uint64_t channel) { return open_channel(channel); }};
        dispatcher_.invoke(caller, name, std::move(args),
                           [this, id](Result<Json> value) { record(id, std::move(value)); });
        return id;
    }

    // The same with the arguments as JSON text.
    std::size_t invoke_text(std::string_view name, std::string_view args_json, std::string label = "main") {
        return invoke(name, Json::parse(args_json), std::move(label));
    }

    // Pumps the main thread until call `id` has been answered; a test failure after `timeout`.
    Result<Json> wait(std::size_t id, std::chrono::milliseconds timeout = 5s) {
        bool answered = shell_.queue().run_until([&] { return answer_count(id) > 0; }, timeout);
        if (!answered) {
            ADD_FAILURE() << "call " << id << " was not answered";
            return fail("no answer");
        }
        std::lock_guard hold(mutex_);
        for (const auto& a : answers_) {
            if (a.call == id) {
                return a.value;
            }
        }
        return fail("no answer");
    }

    Result<Json> call(std::string_view name, Json args = Json::object(), std::string label = "main") {
        return wait(invoke(name, std::move(args), std::move(label)));
    }

    // Pumps until every call made so far has been answered.
    bool wait_all(std::chrono::milliseconds timeout = 5s) {
        return shell_.queue().run_until(
            [&] {
                std::lock_guard hold(mutex_);
                std::map<std::size_t, int> seen;
                for (const auto& a : answers_) {
                    seen[a.call]++;
                }
                return seen.size() == next_call_;
            },
            timeout);
    }

    std::size_t answer_count(std::size_t id) const {
        std::lock_guard hold(mutex_);
        std::size_t n = 0;
        for (const auto& a : answers_) {
            n += a.call == id;
        }
        return n;
    }

    // Every reply in arrival order.
    std::vector<Answer> answers() const {
        std::lock_guard hold(mutex_);
        return answers_;
    }

    std::vector<Json> channel(std::uint64_t id) const {
        std::lock_guard hold(mutex_);
        auto it = channels_.find(id);
        return it == channels_.end() ? std::vector<Json>{} : it->second;
    }

    std::vector<RecordedEvent> events() const { return events_.events(); }
    std::vector<std::string> log_lines() const { return log_.lines(); }
    MemoryLogSink& log() { return log_; }

    QueueMainThread& main() { return shell_.queue(); }
    platform::fake::FakeShell& shell() { return shell_; }
    platform::fake::FakeAgentViews& agent_views() { return agent_views_; }
    FakeClock& clock() { return clock_; }
    host::AppContext& context() { return context_; }
    host::AppState& state() { return state_; }
    host::Dispatcher& dispatcher() { return dispatcher_; }

  private:
    class RecordingChannel final : public platform::Channel {
      public:
        RecordingChannel(Harness& owner, std::uint64_t id) : owner_(owner), id_(id) {}
        void send(Json message) override {
            std::lock_guard hold(owner_.mutex_);
            owner_.channels_[id_].push_back(std::move(message));
        }

      private:
        Harness& owner_;
        std::uint64_t id_;
    };

    std::shared_ptr<platform::Channel> open_channel(std::uint64_t id) {
        return std::make_shared<RecordingChannel>(*this, id);
    }

    void record(std::size_t id, Result<Json> value) {
        {
            std::lock_guard hold(mutex_);
            answers_.push_back({id, std::move(value)});
        }
        shell_.queue().wake();
    }

    platform::fake::FakeShell shell_;
    platform::fake::FakeAgentViews agent_views_{shell_};
    ThreadPool tasks_;
    ThreadPool blocking_;
    FakeClock clock_;
    TimerService timers_;
    RecordingEvents events_;
    MemoryLogSink log_;
    host::AppState state_;
    host::AppContext context_;
    host::Dispatcher dispatcher_;

    mutable std::mutex mutex_;
    std::size_t next_call_ = 0;
    std::vector<Answer> answers_;
    std::map<std::uint64_t, std::vector<Json>> channels_;
};

} // namespace qelt::testing

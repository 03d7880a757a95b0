#pragma once

// The command layer's run-time pieces, made once over the shell by the program and by the tests
// alike: the async and blocking pools, the timer service, the shared state records, the handlers'
// context and the dispatcher, which it sets as the shell's invoke handler.
//
// Threads: made and destroyed on the main thread. `stop` (and destruction) stops the pools: queued
// tasks are dropped (their calls are answered "Команда NAME не ответила") and running ones are
// awaited.

#include <chrono>
#include <functional>

#include "base/log.hpp"
#include "base/thread_pool.hpp"
#include "base/timers.hpp"
#include "main/app/app_context.hpp"
#include "main/app/app_state.hpp"
#include "main/commands/dispatcher.hpp"
#include "platform/shell.hpp"

namespace qelt::host {

class HostRuntime {
  public:
    explicit HostRuntime(platform::Shell& shell, LogSink& log = stderr_log(),
                         std::vector<CommandSpec> table = default_command_table());
    ~HostRuntime();
    HostRuntime(const HostRuntime&) = delete;
    HostRuntime& operator=(const HostRuntime&) = delete;

    AppContext& context() { return context_; }
    AppState& state() { return state_; }
    Dispatcher& dispatcher() { return dispatcher_; }
    ThreadPool& tasks() { return tasks_; }
    ThreadPool& blocking() { return blocking_; }
    TimerService& timers() { return timers_; }

    // Any thread: runs `fn` on the main thread once `delay` has passed.
    void after(std::chrono::milliseconds delay, std::function<void()> fn);

    // Detaches the dispatcher and stops both pools; later calls do nothing.
    void stop();

  private:
    platform::Shell& shell_;
    ThreadPool tasks_;
    ThreadPool blocking_;
    TimerService timers_;
    AppState state_;
    AppContext context_;
    Dispatcher dispatcher_;
    bool stopped_ = false;
};

} // namespace qelt::host

#pragma once

// The agent browser's handle to the running program: its state record, its views, the shell's
// windows, events, threads and the program's data folder. Every operation, handler and task of
// the agent browser takes one; it is a set of references, so copies are cheap and all refer to
// the same program, which outlives them.

#include <filesystem>
#include <optional>
#include <type_traits>

#include "base/log.hpp"
#include "base/main_thread.hpp"
#include "base/thread_pool.hpp"
#include "browser/agent_state.hpp"
#include "platform/agent_views.hpp"
#include "platform/bridge.hpp"
#include "platform/shell.hpp"

namespace qelt::browser {

using Json = platform::Json;

struct AgentApp {
    AgentBrowser* state;
    platform::AgentViews* views; // main thread, but `exists`
    platform::Shell* shell;      // windows by label; main thread only
    platform::EventSink* events;
    MainThread* main;
    ThreadPool* tasks;                                // the async pool (detached tab-state broadcasts)
    LogSink* log;                                     // standard error
    std::optional<std::filesystem::path> data_folder; // none when it could not be resolved
};

// Runs `fn` on the main thread and gives its value: at once when called there, else through
// `MainThread::call` (so never with a lock held that the main thread takes).
template <class F> Result<CallValue<F>> on_main(const AgentApp& app, F fn) {
    if (!app.main->is_main_thread())
        return app.main->call(std::move(fn));
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        fn();
        return std::monostate{};
    } else {
        return fn();
    }
}

} // namespace qelt::browser

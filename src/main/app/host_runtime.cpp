#include "main/app/host_runtime.hpp"

namespace qelt::host {

// Tasks block their thread while they wait (network, dialogs, pages), so both pools grow with the
// load up to a bound instead of queueing a call behind a long wait.
HostRuntime::HostRuntime(platform::Shell& shell, LogSink& log, std::vector<CommandSpec> table)
    : shell_(shell), tasks_({.name = "async", .min_threads = 4, .max_threads = 64, .on_error = {}}),
      blocking_({.name = "blocking", .min_threads = 2, .max_threads = 64, .on_error = {}}),
      context_{shell.main_thread(), tasks_, blocking_, timers_, shell.events(), log, state_, shell},
      dispatcher_(context_, std::move(table)) {
    shell_.set_invoke_handler(&dispatcher_);
}

HostRuntime::~HostRuntime() {
    shell_.set_invoke_handler(nullptr);
    tasks_.shutdown(ThreadPool::Drain::drop_queued);
    blocking_.shutdown(ThreadPool::Drain::drop_queued);
}

} // namespace qelt::host

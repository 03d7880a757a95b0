#include "main/app/host_runtime.hpp"

namespace qelt::host {

namespace {

ThreadPool::Options pool_options(const char* name, std::size_t min_threads, LogSink& log) {
    return {.name = name,
            .min_threads = min_threads,
            .max_threads = 64,
            .on_error = [&log](std::string_view m) { log.line("[tasks] " + std::string(m)); }};
}

} // namespace

// Tasks block their thread while they wait (network, dialogs, pages), so both pools grow with the
// load up to a bound instead of queueing a call behind a long wait.
HostRuntime::HostRuntime(platform::Shell& shell, LogSink& log, std::vector<CommandSpec> table)
    : shell_(shell), tasks_(pool_options("async", 4, log)),
      blocking_(pool_options("blocking", 2, log)), context_{shell.main_thread(), tasks_, blocking_, timers_,
                                                            shell.events(),      log,    state_,    shell},
      dispatcher_(context_, std::move(table)) {
    shell_.set_invoke_handler(&dispatcher_);
}

HostRuntime::~HostRuntime() {
    stop();
}

void HostRuntime::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    timers_.after(delay, [this, fn = std::move(fn)]() mutable { shell_.main_thread().post(std::move(fn)); });
}

void HostRuntime::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    shell_.set_invoke_handler(nullptr);
    tasks_.shutdown(ThreadPool::Drain::drop_queued);
    blocking_.shutdown(ThreadPool::Drain::drop_queued);
}

} // namespace qelt::host

#pragma once

// A pool of worker threads for work that waits.
//
// The host has two: the async pool runs the commands that wait (network, dialogs, pages) and the
// short tasks they spawn; the blocking pool runs file I/O, keystrokes, PNG encoding and timed waits.
// A task may block its thread, so a pool starts `min_threads` workers and adds one whenever a task
// arrives while every worker is busy, up to `max_threads` (equal values give a fixed-size pool).
// Tasks beyond that wait in order.
//
// Thread-safe. A task that throws is caught: the message goes to `on_error` (by default a
// "[tasks] " line on standard error) and the worker carries on.

#include "base/main_thread.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qelt {

class ThreadPool {
  public:
    struct Options {
        std::string name = "pool";
        std::size_t min_threads = 1;
        std::size_t max_threads = 1;
        std::function<void(std::string_view message)> on_error;
    };

    explicit ThreadPool(Options options);
    ~ThreadPool(); // shutdown(Drain::run_queued)
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues the task; false (and the task destroyed unrun) after shutdown has begun.
    bool post(Task task);

    enum class Drain { run_queued, drop_queued };
    // Stops taking tasks, lets the workers finish (running or dropping the queued tasks), and joins
    // them. Idempotent. Must not be called from one of the pool's own tasks.
    void shutdown(Drain drain = Drain::run_queued);

    std::size_t threads() const;
    // True on one of this pool's workers.
    bool is_worker() const;

  private:
    void spawn();
    void work();

    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> queue_;
    std::vector<std::thread> workers_;
    std::vector<std::thread::id> worker_ids_;
    std::size_t idle_ = 0;
    bool closing_ = false;
    bool drop_ = false;
};

} // namespace qelt

/*
 * Runs queued tasks, taken in order of arrival, on threads that are added on demand and stay until
 * shutdown. post queues under the mutex and may start a thread; work takes one task at a time and
 * runs it with the mutex released. shutdown sets closing_, takes over the thread handles and joins
 * them outside the lock, which the workers need in order to finish.
 */
#include "base/thread_pool.hpp"

#include "base/log.hpp"

#include <algorithm>
#include <exception>

namespace qelt {

ThreadPool::ThreadPool(Options options) : options_(std::move(options)) {
    // A minimum of 4 with a maximum of 2 gives 4, and 0 with 0 gives 1, so post can start a worker
    // even in an empty pool.
    options_.max_threads = std::max<std::size_t>(1, std::max(options_.min_threads, options_.max_threads));
    if (!options_.on_error) {
        options_.on_error = [name = options_.name](std::string_view message) {
            stderr_log().line("[tasks] " + name + ": " + std::string(message));
        };
    }
    std::lock_guard hold(mutex_);
    for (std::size_t i = 0; i < options_.min_threads; ++i) {
        spawn();
    }
}

ThreadPool::~ThreadPool() {
    shutdown();
}

bool ThreadPool::post(Task task) {
    std::unique_lock hold(mutex_);
    if (closing_) {
        hold.unlock();
        return false;
    }
    queue_.push_back(std::move(task));
    // A notified worker stays in idle_ until it takes its task, so the count is held against the
    // queue: 1 idle with 2 queued calls for another.
    if (idle_ < queue_.size() && workers_.size() < options_.max_threads) {
        spawn();
    }
    ready_.notify_one();
    return true;
}

// Called with the lock held. A new worker counts as idle until it takes a task.
void ThreadPool::spawn() {
    ++idle_;
    workers_.emplace_back([this] { work(); });
    worker_ids_.push_back(workers_.back().get_id());
}

void ThreadPool::work() {
    std::unique_lock hold(mutex_);
    for (;;) {
        ready_.wait(hold, [&] { return closing_ || !queue_.empty(); });
        // When closing, run_queued lets a worker leave only at an empty queue.
        if (queue_.empty() || (closing_ && drop_)) {
            return;
        }
        Task task = std::move(queue_.front());
        queue_.pop_front();
        --idle_;
        hold.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            options_.on_error(e.what());
        } catch (...) {
            options_.on_error("unknown exception");
        }
        task = nullptr; // its captures go before the lock is taken again
        hold.lock();
        ++idle_;
    }
}

void ThreadPool::shutdown(Drain drain) {
    std::vector<std::thread> joining;
    std::deque<Task> dropped;
    {
        std::lock_guard hold(mutex_);
        if (!closing_) {
            closing_ = true;
            drop_ = drain == Drain::drop_queued;
        }
        if (drop_) {
            dropped.swap(queue_);
        }
        // Each handle goes to one caller, so a repeated shutdown has nothing to join twice.
        joining.swap(workers_);
        ready_.notify_all();
    }
    dropped.clear(); // outside the lock: a dropped task may answer its caller as it goes
    for (auto& worker : joining) {
        worker.join();
    }
}

std::size_t ThreadPool::threads() const {
    std::lock_guard hold(mutex_);
    return worker_ids_.size();
}

bool ThreadPool::is_worker() const {
    std::lock_guard hold(mutex_);
    return std::find(worker_ids_.begin(), worker_ids_.end(), std::this_thread::get_id()) != worker_ids_.end();
}

} // namespace qelt

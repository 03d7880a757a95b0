/*
 * Keeps posted tasks in a queue and runs them when the owning thread pumps it. One mutex guards
 * the queue, the owner, the stop flag and the wake count, and it is released before a task runs or
 * is dropped, so a task may itself post, wake or stop. The waiting calls sleep on one condition
 * variable, which post, wake and stop all notify.
 */
#include "base/main_thread.hpp"

namespace qelt {

QueueMainThread::QueueMainThread() : owner_(std::this_thread::get_id()) {}

QueueMainThread::~QueueMainThread() {
    stop();
}

void QueueMainThread::post(Task task) {
    std::unique_lock hold(mutex_);
    if (stopped_) {
        hold.unlock();
        return; // `task` is destroyed here, outside the lock
    }
    queue_.push_back(std::move(task));
    changed_.notify_all();
}

bool QueueMainThread::is_main_thread() const {
    std::lock_guard hold(mutex_);
    return owner_ == std::this_thread::get_id();
}

void QueueMainThread::bind_to_current_thread() {
    std::lock_guard hold(mutex_);
    owner_ = std::this_thread::get_id();
}

bool QueueMainThread::run_one() {
    Task task;
    {
        std::lock_guard hold(mutex_);
        if (queue_.empty()) {
            return false;
        }
        task = std::move(queue_.front());
        queue_.pop_front();
    }
    task();
    return true;
}

// A task that posts another extends this loop, so one that keeps reposting itself would hold it
// here forever.
std::size_t QueueMainThread::run_pending() {
    std::size_t ran = 0;
    while (run_one()) {
        ++ran;
    }
    return ran;
}

std::size_t QueueMainThread::wait_and_run(std::chrono::milliseconds timeout) {
    {
        std::unique_lock hold(mutex_);
        // Only a wake after this point ends the wait; an earlier one is not remembered. After stop
        // the wait ends at once.
        unsigned wakes = wakes_;
        changed_.wait_for(hold, timeout, [&] { return !queue_.empty() || wakes_ != wakes || stopped_; });
    }
    return run_pending();
}

bool QueueMainThread::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        unsigned wakes;
        {
            std::lock_guard hold(mutex_);
            wakes = wakes_;
        }
        // A wake that comes after the snapshot ends the wait below, so no answer is missed.
        run_pending();
        if (done()) {
            return true;
        }
        std::unique_lock hold(mutex_);
        bool changed = changed_.wait_until(hold, deadline,
                                           [&] { return !queue_.empty() || wakes_ != wakes || stopped_; });
        // Once stopped, the wait condition stays true, so without this exit the loop would spin.
        // Tasks that arrived by the deadline still run before the last answer.
        if (!changed || stopped_) {
            hold.unlock();
            run_pending();
            return done();
        }
    }
}

void QueueMainThread::wake() {
    std::lock_guard hold(mutex_);
    // A count, unlike a flag, needs no reset, so several waiters can each notice the same wake.
    ++wakes_;
    changed_.notify_all();
}

void QueueMainThread::stop() {
    std::deque<Task> dropped;
    {
        std::lock_guard hold(mutex_);
        stopped_ = true;
        // Flag and swap share one lock, so no post can slip in between. Dropping a task made by
        // `call` frees its waiting thread with the stopped error.
        dropped.swap(queue_);
        changed_.notify_all();
    }
    // Destroyed outside the lock: a dropped task may answer someone as it goes.
}

std::size_t QueueMainThread::queued() const {
    std::lock_guard hold(mutex_);
    return queue_.size();
}

} // namespace qelt

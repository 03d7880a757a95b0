/*
 * Queues tasks from any thread under one mutex and runs them in batches on the main loop. A post
 * that finds no source scheduled adds one idle source. `drain` takes the whole queue, marks the
 * source as gone and runs the batch unlocked, so a task may post again.
 */
#include "platform/gtk/gtk_main_thread.hpp"

#include <glib.h>

namespace qelt::platform::gtk {

GtkMainThread::GtkMainThread() : owner_(std::this_thread::get_id()) {}

GtkMainThread::~GtkMainThread() {
    stop();
    std::lock_guard lock(mutex_);
    if (source_ != 0)
        g_source_remove(source_);
}

void GtkMainThread::post(Task task) {
    std::unique_lock lock(mutex_);
    if (stopped_) {
        lock.unlock();
        return; // `task` is destroyed here, outside the lock
    }
    queue_.push_back(std::move(task));
    // Default priority (0), not idle priority (200), keeps tasks from waiting behind redraws.
    if (source_ == 0)
        source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkMainThread::drain, this, nullptr);
}

bool GtkMainThread::is_main_thread() const {
    return std::this_thread::get_id() == owner_;
}

bool GtkMainThread::tasks_waiting() const {
    if (batch_left_ > 0)
        return true;
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

void GtkMainThread::stop() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // The swapped-out tasks die after the lock is released, so a destructor that posts cannot
        // deadlock.
        dropped.swap(queue_);
    }
}

int GtkMainThread::drain(void* data) {
    auto* self = static_cast<GtkMainThread*>(data);
    std::deque<Task> batch;
    {
        std::lock_guard lock(self->mutex_);
        batch.swap(self->queue_);
        self->source_ = 0;
    }
    // Tasks posted while these run go into a new batch behind them, so the order holds.
    self->batch_left_ = batch.size();
    for (auto& task : batch) {
        // In a batch of three this is 2 while the first task runs.
        --self->batch_left_;
        task();
    }
    return G_SOURCE_REMOVE;
}

} // namespace qelt::platform::gtk

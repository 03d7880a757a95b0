#pragma once

// The main thread of the GTK backend: tasks posted from any thread run in post order from the
// default GLib main context, which gtk_main pumps. Construct it on the main thread before the loop
// runs; call `stop` when the loop has ended (tasks queued then, and posted later, are destroyed
// unrun).

#include <deque>
#include <mutex>
#include <thread>

#include "base/main_thread.hpp"

namespace qelt::platform::gtk {

class GtkMainThread final : public MainThread {
  public:
    GtkMainThread();
    ~GtkMainThread() override;

    void post(Task task) override;
    bool is_main_thread() const override;
    void stop();
    // Main thread: whether posted tasks wait to run (queued, or later in the batch now running).
    // What is done at once on the main thread only keeps the post order when none do.
    bool tasks_waiting() const;

  private:
    static int drain(void* self);

    mutable std::mutex mutex_;
    std::deque<Task> queue_;
    std::thread::id owner_;
    unsigned source_ = 0; // the idle source that drains the queue, 0 when none is scheduled
    bool stopped_ = false;
    std::size_t batch_left_ = 0; // main thread: tasks of the running batch after the current one
};

} // namespace qelt::platform::gtk

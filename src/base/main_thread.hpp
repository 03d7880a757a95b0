#pragma once

// The main thread as other threads see it: a place to post work to, and to wait on for an answer.
//
// The main thread owns every window and view; code on other threads reaches them by posting a task.
// Posted tasks run in post order, one after the other. `call` posts and waits for the value, so it
// must never be used while holding a lock that the main thread may take, and it refuses to run on
// the main thread itself (it would wait for itself forever).
//
// Implementations: the GTK main loop (platform/gtk), and `QueueMainThread` below, a queue that
// tests pump by hand.

#include "base/result.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace qelt {

using Task = std::move_only_function<void()>;

// The value of `MainThread::call(fn)`: what `fn` returns, `std::monostate` for a void `fn`.
template <class F>
using CallValue =
    std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, std::monostate, std::invoke_result_t<F&>>;

inline constexpr std::string_view main_thread_self_call_text = "main-thread call made on the main thread";
inline constexpr std::string_view main_thread_stopped_text = "the main thread has stopped";

class MainThread {
  public:
    virtual ~MainThread() = default;

    // Thread-safe. Runs `task` on the main thread after the tasks posted before it. After the
    // loop has stopped the task is destroyed without running.
    virtual void post(Task task) = 0;

    // Thread-safe. True on the main thread.
    virtual bool is_main_thread() const = 0;

    // Thread-safe, but never on the main thread. Runs `fn` on the main thread and waits for its
    // value. An exception thrown by `fn` is thrown again here. Errors: `main_thread_self_call_text`
    // on the main thread, `main_thread_stopped_text` when the loop stopped before it ran `fn`.
    template <class F> Result<CallValue<F>> call(F fn);
};

namespace detail {
// The meeting point of one `call`: the main thread fills it, the caller waits on it.
template <class V> struct CallSlot {
    std::mutex mutex;
    std::condition_variable filled;
    bool done = false;
    std::optional<V> value;
    std::exception_ptr error;

    void finish(std::optional<V> v, std::exception_ptr e) {
        std::lock_guard hold(mutex);
        value = std::move(v);
        error = e;
        done = true;
        filled.notify_all();
    }
};

// Fills the slot with "no answer" when the task is destroyed without having run.
template <class V> struct CallAnswer {
    std::shared_ptr<CallSlot<V>> slot;
    CallAnswer(std::shared_ptr<CallSlot<V>> s) : slot(std::move(s)) {}
    CallAnswer(CallAnswer&& other) noexcept = default;
    ~CallAnswer() {
        if (slot) {
            slot->finish(std::nullopt, nullptr);
        }
    }
};
} // namespace detail

template <class F> Result<CallValue<F>> MainThread::call(F fn) {
    using R = std::invoke_result_t<F&>;
    using V = CallValue<F>;
    if (is_main_thread()) {
        return fail(std::string(main_thread_self_call_text));
    }
    auto slot = std::make_shared<detail::CallSlot<V>>();
    post([fn = std::move(fn), answer = detail::CallAnswer<V>(slot)]() mutable {
        auto s = std::exchange(answer.slot, nullptr);
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                s->finish(V{}, nullptr);
            } else {
                s->finish(fn(), nullptr);
            }
        } catch (...) {
            s->finish(std::nullopt, std::current_exception());
        }
    });
    std::unique_lock hold(slot->mutex);
    slot->filled.wait(hold, [&] { return slot->done; });
    if (slot->error) {
        std::rethrow_exception(slot->error);
    }
    if (!slot->value) {
        return fail(std::string(main_thread_stopped_text));
    }
    return Result<V>(std::move(*slot->value));
}

// A main thread that is a plain task queue. The thread that constructs it is the main thread
// (`bind_to_current_thread` moves that role); it runs the tasks when it pumps the queue. Tests
// use it to decide exactly when main-thread work happens.
class QueueMainThread final : public MainThread {
  public:
    QueueMainThread();
    ~QueueMainThread() override;

    void post(Task task) override;
    bool is_main_thread() const override;

    // Main thread only, like the pumping calls below.
    void bind_to_current_thread();

    // Runs the tasks queued now and those they post, until the queue is empty. Returns how many ran.
    std::size_t run_pending();
    // Runs the oldest task, if any.
    bool run_one();
    // Waits until a task is queued, `wake` is called or `timeout` passes, then runs what is queued.
    // Returns how many tasks ran.
    std::size_t wait_and_run(std::chrono::milliseconds timeout);
    // Pumps until `done()` holds or `timeout` passes; answers `done()`.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Thread-safe. Ends a `wait_and_run` early (for example when a reply arrived from a worker).
    void wake();
    // Thread-safe. Destroys the queued tasks unrun; later posts are destroyed at once.
    void stop();

    std::size_t queued() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> queue_;
    std::thread::id owner_;
    bool stopped_ = false;
    unsigned wakes_ = 0;
};

} // namespace qelt

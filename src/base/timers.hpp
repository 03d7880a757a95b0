#pragma once

// Clocks and a timer service.
//
// Logic that depends on time takes a `Clock`, so tests give it a `FakeClock` and move time by hand.
// `TimerService` runs a callback once after a delay or again and again at a period, until it is
// cancelled. Made without a clock it runs the callbacks on its own thread by the steady clock;
// made with a clock it runs them only inside `run_due`, which tests call after moving the clock.
// Thread-safe; callbacks must not block for long (post longer work to a pool or the main thread).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qelt {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SteadyClock final : public Clock {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// A clock that moves only when told to. Thread-safe.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(TimePoint start = TimePoint{}) : now_(start) {}
    TimePoint now() const override;
    void advance(Duration by);
    void set(TimePoint to);

  private:
    mutable std::mutex mutex_;
    TimePoint now_;
};

using TimerId = std::uint64_t;

class TimerService {
  public:
    // Callbacks run on the service's own thread when their time comes by the steady clock.
    TimerService();
    // Callbacks run only in `run_due`, by `clock`, which must outlive the service.
    explicit TimerService(const Clock& clock);
    // Cancels every timer; waits for a running callback.
    ~TimerService();
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    // Runs `callback` once, `delay` from now.
    TimerId after(Duration delay, std::function<void()> callback);
    // Runs `callback` every `period` (at least 1 ms), first one period from now. Late runs are not
    // caught up: after a delay longer than the period the next run is one period after the late one.
    TimerId every(Duration period, std::function<void()> callback);

    // Stops the timer; true when it was still scheduled. When its callback is running on another
    // thread, waits for it to end, so nothing of the timer runs after `cancel` returns (a callback
    // may cancel its own timer).
    bool cancel(TimerId id);

    // Runs, on the calling thread, every callback whose time has come by the clock as read once at
    // the start, earliest first. Returns how many ran.
    std::size_t run_due();

    std::optional<TimePoint> next_due() const;
    std::size_t scheduled() const;

  private:
    struct Entry {
        TimePoint due;
        Duration period{}; // zero for a one-shot timer
        std::shared_ptr<std::function<void()>> callback;
    };

    TimerId add(Duration delay, Duration period, std::function<void()> callback);
    std::map<TimerId, Entry>::iterator earliest();
    void loop();

    const Clock& clock_;
    SteadyClock steady_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<TimerId, Entry> entries_;
    TimerId next_id_ = 1;
    TimerId running_ = 0;
    std::thread::id running_on_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace qelt

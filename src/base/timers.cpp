/*
 * Keeps timers in a map by id and runs the due callbacks with the mutex released, so a callback
 * may add or cancel timers. run_due does the running, called from loop on the service's own thread
 * or directly by the user. running_ and running_on_ record the callback in progress, which cancel
 * and the destructor wait for. changed_ wakes both those waiters and the loop.
 */
#include "base/timers.hpp"

#include <algorithm>

namespace qelt {

TimePoint FakeClock::now() const {
    std::lock_guard hold(mutex_);
    return now_;
}

void FakeClock::advance(Duration by) {
    std::lock_guard hold(mutex_);
    now_ += by;
}

void FakeClock::set(TimePoint to) {
    std::lock_guard hold(mutex_);
    now_ = to;
}

// clock_ is initialised before steady_, which works because it only binds a reference. The thread
// starts in the body, once every member exists.
TimerService::TimerService() : clock_(steady_) {
    thread_ = std::thread([this] { loop(); });
}

TimerService::TimerService(const Clock& clock) : clock_(clock) {}

TimerService::~TimerService() {
    {
        std::unique_lock hold(mutex_);
        stopping_ = true;
        entries_.clear();
        changed_.notify_all();
        changed_.wait(hold, [&] { return running_ == 0 || running_on_ == std::this_thread::get_id(); });
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

TimerId TimerService::after(Duration delay, std::function<void()> callback) {
    return add(delay, Duration::zero(), std::move(callback));
}

TimerId TimerService::every(Duration period, std::function<void()> callback) {
    // A period of zero would mark the entry as one-shot.
    period = std::max<Duration>(period, std::chrono::milliseconds(1));
    return add(period, period, std::move(callback));
}

TimerId TimerService::add(Duration delay, Duration period, std::function<void()> callback) {
    TimePoint due = clock_.now() + std::max(delay, Duration::zero());
    std::lock_guard hold(mutex_);
    TimerId id = next_id_++;
    entries_.emplace(id, Entry{due, period, std::make_shared<std::function<void()>>(std::move(callback))});
    changed_.notify_all();
    return id;
}

bool TimerService::cancel(TimerId id) {
    std::unique_lock hold(mutex_);
    bool scheduled = entries_.erase(id) > 0;
    changed_.notify_all();
    // A callback cancelling its own timer must pass here, or it would wait for itself. Ids start
    // at 1, so running_ at 0 matches no timer.
    changed_.wait(hold, [&] { return running_ != id || running_on_ == std::this_thread::get_id(); });
    return scheduled;
}

// On equal due times the smaller id, added earlier, goes first. An empty map gives end().
std::map<TimerId, TimerService::Entry>::iterator TimerService::earliest() {
    return std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a.second.due != b.second.due ? a.second.due < b.second.due : a.first < b.first;
    });
}

std::size_t TimerService::run_due() {
    TimePoint now = clock_.now();
    std::size_t ran = 0;
    std::unique_lock hold(mutex_);
    for (;;) {
        auto it = earliest();
        if (stopping_ || it == entries_.end() || it->second.due > now) {
            return ran;
        }
        TimerId id = it->first;
        // The shared copy keeps the function alive when its entry is erased, here or by cancel,
        // during the call.
        auto callback = it->second.callback;
        if (it->second.period == Duration::zero()) {
            entries_.erase(it);
        } else {
            // With period 10 and due 100, a run at 105 sets 110 and keeps the rhythm; a run at 125
            // finds 110 already past and sets 135.
            it->second.due += it->second.period;
            if (it->second.due <= now) {
                it->second.due = now + it->second.period;
            }
        }
        running_ = id;
        running_on_ = std::this_thread::get_id();
        hold.unlock();
        (*callback)();
        ++ran;
        hold.lock();
        running_ = 0;
        running_on_ = {};
        changed_.notify_all();
    }
}

void TimerService::loop() {
    std::unique_lock hold(mutex_);
    while (!stopping_) {
        auto it = earliest();
        if (it == entries_.end()) {
            changed_.wait(hold);
            continue;
        }
        // Copied, because the entry may be erased while the wait has the mutex released.
        TimePoint due = it->second.due;
        if (due > clock_.now()) {
            // An added or cancelled timer ends this wait early, so the loop looks for the earliest
            // entry afresh.
            changed_.wait_until(hold, due);
            continue;
        }
        hold.unlock();
        run_due();
        hold.lock();
    }
}

std::optional<TimePoint> TimerService::next_due() const {
    std::lock_guard hold(mutex_);
    auto it = std::min_element(entries_.begin(), entries_.end(),
                               [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
    if (it == entries_.end()) {
        return std::nullopt;
    }
    return it->second.due;
}

std::size_t TimerService::scheduled() const {
    std::lock_guard hold(mutex_);
    return entries_.size();
}

} // namespace qelt

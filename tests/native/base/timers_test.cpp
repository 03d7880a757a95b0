/*
 * Tests one-shot and periodic timers, mostly on a fake clock: advance() moves time, and callbacks
 * run only inside run_due(), on the test's thread, so plain variables are enough. The last test
 * uses the default service, which fires from its own thread in real time.
 */
#include "base/timers.hpp"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace qelt {
namespace {

using namespace std::chrono_literals;

TEST(TimerService, OneShotRunsOnceWhenItsTimeComes) {
    FakeClock clock;
    TimerService timers(clock);
    std::vector<std::string> seen;
    // The later timer is added first, so the order seen must come from the due times.
    timers.after(400ms, [&] { seen.push_back("late"); });
    timers.after(100ms, [&] { seen.push_back("early"); });

    clock.advance(99ms);
    EXPECT_EQ(timers.run_due(), 0u);
    // At exactly 100ms the timer counts as due; at 99ms it did not.
    clock.advance(1ms);
    EXPECT_EQ(timers.run_due(), 1u);
    clock.advance(1s);
    EXPECT_EQ(timers.run_due(), 1u);
    EXPECT_EQ(timers.run_due(), 0u);
    EXPECT_EQ(seen, (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(timers.scheduled(), 0u);
}

TEST(TimerService, PeriodicRunsEachPeriodWithoutCatchingUpAndStopsWhenCancelled) {
    FakeClock clock;
    TimerService timers(clock);
    int ticks = 0;
    TimerId id = timers.every(1s, [&] { ++ticks; });
    for (int i = 0; i < 3; ++i) {
        clock.advance(1s);
        timers.run_due();
    }
    EXPECT_EQ(ticks, 3);

    clock.advance(10s); // a long stall gives one late run, then the period starts again from it
    timers.run_due();
    EXPECT_EQ(ticks, 4);
    // The stall ends at 13s. The runs missed since 4s collapse into one, and the next is due at
    // 14s.
    EXPECT_EQ(timers.next_due(), clock.now() + 1s);

    EXPECT_TRUE(timers.cancel(id));
    clock.advance(5s);
    EXPECT_EQ(timers.run_due(), 0u);
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(timers.cancel(id));
}

TEST(TimerService, CallbackMayCancelItselfAndScheduleAnother) {
    FakeClock clock;
    TimerService timers(clock);
    int runs = 0;
    // Declared ahead of the callback, which reads the id by reference when it runs, after every()
    // has assigned it.
    TimerId self = 0;
    self = timers.every(1s, [&] {
        ++runs;
        timers.cancel(self);
        timers.after(1s, [&] { runs += 10; });
    });
    clock.advance(1s);
    timers.run_due();
    clock.advance(1s);
    timers.run_due();
    // 1 from the periodic run at 1s, then 10 from the one-shot at 2s. Had the periodic timer
    // survived its own cancel, the sum would be 12.
    EXPECT_EQ(runs, 11);
}

TEST(TimerService, OwnThreadRunsByTheSteadyClock) {
    TimerService timers;
    std::promise<std::thread::id> fired;
    timers.after(5ms, [&] { fired.set_value(std::this_thread::get_id()); });
    // The timer may fire before this line; the promise keeps its value until the future asks for
    // it.
    auto result = fired.get_future();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_NE(result.get(), std::this_thread::get_id());

    std::atomic<int> never = 0;
    TimerId id = timers.after(1h, [&] { ++never; });
    EXPECT_TRUE(timers.cancel(id));
    EXPECT_EQ(never, 0);
}

} // namespace
} // namespace qelt

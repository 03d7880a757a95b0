// The GTK backend's main thread needs only the GLib main context, so it runs here without a display.

#include "platform/gtk/gtk_main_thread.hpp"

#include <algorithm>
#include <atomic>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace qelt::platform::gtk {
namespace {

// Pumps the default main context until `done` or a generous time limit.
template <class F> bool pump_until(F done) {
    // GLib's monotonic time counts microseconds, so this is ten seconds, and changes to the wall
    // clock do not affect it.
    auto deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    // FALSE keeps the iteration from blocking, so the condition and the deadline are looked at
    // again even when no event comes.
    while (!done() && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    return done();
}

TEST(GtkMainThread, TasksFromEveryThreadRunInPostOrder) {
    GtkMainThread main;
    EXPECT_TRUE(main.is_main_thread());
    constexpr int threads = 4, per_thread = 500;
    // One list per worker, because only the order within a worker is fixed. The lists are filled
    // by tasks on the main thread, so they need no lock.
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> ran = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            EXPECT_FALSE(main.is_main_thread());
            for (int i = 0; i < per_thread; ++i)
                main.post([&, t, i] {
                    seen[t].push_back(i);
                    ++ran;
                });
        });
    }
    // Nothing pumps the context during the joins, so post() must return without waiting for its
    // task.
    for (auto& w : workers)
        w.join();
    ASSERT_TRUE(pump_until([&] { return ran == threads * per_thread; }));
    for (const auto& order : seen) {
        ASSERT_EQ(order.size(), static_cast<std::size_t>(per_thread));
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    }
}

TEST(GtkMainThread, CallWaitsForTheValueAndRefusesTheMainThread) {
    GtkMainThread main;
    EXPECT_EQ(main.call([] { return 1; }).error(), main_thread_self_call_text);
    std::optional<Result<int>> answer;
    std::thread worker([&] { answer = main.call([&] { return main.is_main_thread() ? 42 : -1; }); });
    // The worker blocks in call() until this thread runs its task, so pumping has to come before
    // the join.
    pump_until([&] { return answer.has_value(); });
    worker.join();
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, 42);
}

TEST(GtkMainThread, AfterStopTasksAreDestroyedUnrun) {
    GtkMainThread main;
    bool ran = false;
    main.post([&] { ran = true; });
    main.stop();
    std::optional<Result<int>> answer;
    // The join happens without pumping: after stop(), call() must fail by itself instead of
    // waiting.
    std::thread worker([&] { answer = main.call([] { return 1; }); });
    worker.join();
    // Runs whatever is still pending, so a task that survived stop() would get its chance to set
    // the flag.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(ran);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error(), main_thread_stopped_text);
}

} // namespace
} // namespace qelt::platform::gtk

/*
 * Exercises a task queue that is pumped by the thread that owns it, here the test's own thread.
 * post() only queues, while call() blocks another thread until the owner has run the function,
 * then hands back its value, its exception or an error text. Tests with a worker therefore have to
 * pump or stop the queue before they join, or the worker would wait forever.
 */
#include "base/main_thread.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qelt {
namespace {

using namespace std::chrono_literals;

TEST(QueueMainThread, RunsPostsInOrderIncludingThoseTheyPost) {
    QueueMainThread main;
    std::vector<int> seen;
    main.post([&] {
        seen.push_back(1);
        // Posted while the queue is being pumped, this goes behind the task that pushes 2, yet the
        // same run_pending() still runs it and counts it as the third.
        main.post([&] { seen.push_back(3); });
    });
    main.post([&] { seen.push_back(2); });
    EXPECT_TRUE(seen.empty()) << "nothing runs before the queue is pumped";
    EXPECT_EQ(main.run_pending(), 3u);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(QueueMainThread, PostsFromOneThreadKeepTheirOrder) {
    QueueMainThread main;
    std::vector<int> seen;
    std::thread poster([&] {
        for (int i = 0; i < 200; ++i) {
            main.post([&seen, i] { seen.push_back(i); });
        }
    });
    // Joining first means all 200 tasks are queued before the pump starts. Only this thread
    // touches the vector.
    poster.join();
    main.run_pending();
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
    }
}

TEST(QueueMainThread, CallWaitsForTheMainThreadAndReturnsItsValue) {
    QueueMainThread main;
    std::thread::id ran_on;
    // Starts as a failure, so the success checked below can only come from call().
    Result<int> answer = fail("not yet");
    std::atomic<bool> done = false;
    std::thread worker([&] {
        EXPECT_FALSE(main.is_main_thread());
        answer = main.call([&] {
            ran_on = std::this_thread::get_id();
            return 42;
        });
        // The flag is set before wake(), so the loop finds the condition true when it looks again.
        // By then call() has returned and the answer is stored.
        done = true;
        main.wake();
    });
    ASSERT_TRUE(main.run_until([&] { return done.load(); }, 5s));
    worker.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, 42);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(QueueMainThread, CallPassesTheExceptionBackToTheCaller) {
    QueueMainThread main;
    std::string caught;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        try {
            (void)main.call([]() -> int { throw std::runtime_error("window gone"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        done = true;
        main.wake();
    });
    main.run_until([&] { return done.load(); }, 5s);
    worker.join();
    EXPECT_EQ(caught, "window gone");
}

TEST(QueueMainThread, CallOnTheMainThreadIsRefusedInsteadOfDeadlocking) {
    QueueMainThread main;
    bool ran = false;
    // Waiting here would block the only thread able to run the task. The refusal also leaves
    // nothing queued that could run later.
    auto answer = main.call([&] { ran = true; });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), main_thread_self_call_text);
    EXPECT_FALSE(ran);
    EXPECT_EQ(main.queued(), 0u);
}

TEST(QueueMainThread, CallAnswersStoppedWhenTheLoopEndsFirst) {
    QueueMainThread main;
    Result<std::monostate> answer = std::monostate{};
    std::thread worker([&] { answer = main.call([] {}); });
    // stop() must meet a call that is already queued, so this waits until the worker's call is in
    // the queue.
    while (main.queued() == 0) {
        std::this_thread::yield();
    }
    main.stop(); // drops the queued call: the worker must not wait forever
    worker.join();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), main_thread_stopped_text);

    // A call made after stop() has to return at once, otherwise the join would hang.
    std::thread late([&] { answer = main.call([] {}); });
    late.join();
    EXPECT_EQ(answer.error(), main_thread_stopped_text);
}

} // namespace
} // namespace qelt

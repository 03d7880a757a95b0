/*
 * Pins down how the pool grows, orders, drains and reports errors. Tasks are held on promises so
 * that the pool is in a known state when it is checked, and results are read once shutdown() has
 * returned. A held task must be released before shutdown() can finish.
 */
#include "base/thread_pool.hpp"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace qelt {
namespace {

using namespace std::chrono_literals;

TEST(ThreadPool, BlockedWorkersDoNotHoldBackLaterTasks) {
    ThreadPool pool({.name = "test", .min_threads = 1, .max_threads = 4});
    std::promise<void> release;
    // A shared future lets the three tasks wait on one release, each through its own copy.
    auto released = release.get_future().share();
    std::vector<std::promise<void>> started(3);
    for (auto& s : started) {
        pool.post([&s, released] {
            s.set_value();
            released.wait();
        });
    }
    // All three run at once although the pool started with one worker.
    for (auto& s : started) {
        EXPECT_EQ(s.get_future().wait_for(5s), std::future_status::ready);
    }
    // Three blocked tasks need three workers; the limit of 4 is not reached, so growth follows
    // demand.
    EXPECT_EQ(pool.threads(), 3u);
    release.set_value();
    pool.shutdown();
}

TEST(ThreadPool, FixedSizePoolRunsInPostOrderAndNeverGrows) {
    ThreadPool pool({.name = "one", .min_threads = 1, .max_threads = 1});
    std::vector<int> seen;
    for (int i = 0; i < 50; ++i) {
        pool.post([&seen, i] { seen.push_back(i); }); // a single worker: no lock needed
    }
    // Called without an argument, shutdown() still runs what is queued, so all 50 entries are
    // there once it returns.
    pool.shutdown();
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(pool.threads(), 1u);
}

TEST(ThreadPool, ShutdownRunsOrDropsQueuedTasksAndRefusesNewOnes) {
    for (auto drain : {ThreadPool::Drain::run_queued, ThreadPool::Drain::drop_queued}) {
        ThreadPool pool({.name = "drain", .min_threads = 1, .max_threads = 1});
        std::promise<void> release;
        auto released = release.get_future();
        std::atomic<int> ran = 0;
        std::atomic<int> destroyed_unrun = 0;
        struct Marker {
            std::atomic<int>* count;
            bool ran = false;
            Marker(std::atomic<int>* c) : count(c) {}
            // Moving the task into the pool leaves emptied markers behind. Their null count keeps
            // them silent, so one dropped task is counted once, by its last holder.
            Marker(Marker&& o) noexcept : count(std::exchange(o.count, nullptr)), ran(o.ran) {}
            ~Marker() {
                if (count && !ran) {
                    ++*count;
                }
            }
        };
        // The first task must occupy the only worker before shutdown starts. If it were still
        // queued, drop_queued would discard it too and ran would end at 0.
        std::latch first_running(1);
        pool.post([&] {
            first_running.count_down();
            released.wait();
            ++ran;
        });
        for (int i = 0; i < 3; ++i) {
            pool.post([&, m = Marker(&destroyed_unrun)]() mutable {
                m.ran = true;
                ++ran;
            });
        }
        first_running.wait();
        // shutdown() has to wait for the held worker, so it runs on its own thread while this one
        // does the release.
        std::thread closer([&] { pool.shutdown(drain); });
        // A refused post is the sign that shutdown has begun. Releasing earlier could let the
        // worker run the three queued tasks before they are dropped. The empty tasks accepted
        // meanwhile touch no counter.
        while (pool.post([] {})) {
            std::this_thread::yield(); // until shutdown has begun
        }
        release.set_value();
        closer.join();
        if (drain == ThreadPool::Drain::run_queued) {
            // The held task plus the three queued ones.
            EXPECT_EQ(ran, 4);
            EXPECT_EQ(destroyed_unrun, 0);
        } else {
            EXPECT_EQ(ran, 1);
            EXPECT_EQ(destroyed_unrun, 3) << "dropped tasks are destroyed, so their replies can answer";
        }
        EXPECT_FALSE(pool.post([] {}));
    }
}

TEST(ThreadPool, ThrowingTaskIsReportedAndTheWorkerCarriesOn) {
    // Declared before the pool, the mutex and the list outlive the worker that reports into them.
    std::mutex m;
    std::vector<std::string> errors;
    ThreadPool pool({.name = "err", .min_threads = 1, .max_threads = 1, .on_error = [&](std::string_view e) {
                         std::lock_guard hold(m);
                         errors.emplace_back(e);
                     }});
    std::atomic<bool> later_ran = false;
    pool.post([] { throw std::runtime_error("disk full"); });
    pool.post([&] { later_ran = true; });
    pool.shutdown();
    EXPECT_TRUE(later_ran);
    EXPECT_EQ(errors, std::vector<std::string>{"disk full"});
}

} // namespace
} // namespace qelt

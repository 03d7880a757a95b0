/*
 * Covers a mutex that owns its value and refuses access once a holder has failed. lock() gives a
 * guard or an error, and the guard's destruction releases the lock, so the tests control release
 * through scopes and temporaries. A guard destroyed by an exception thrown during its life poisons
 * the value, as does an explicit poison().
 */
#include "base/poisonable_mutex.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qelt {
namespace {

TEST(PoisonableMutex, GuardGivesTheValueAndReleasesIt) {
    PoisonableMutex<std::vector<int>> shared;
    {
        // The inner scope ends this guard before the same thread locks again.
        auto guard = shared.lock();
        ASSERT_TRUE(guard);
        (*guard)->push_back(1);
    }
    auto again = shared.lock();
    ASSERT_TRUE(again);
    EXPECT_EQ(**again, std::vector<int>{1});
}

TEST(PoisonableMutex, TaskThatThrowsWhileHoldingItPoisonsIt) {
    PoisonableMutex<int> shared(5);
    std::thread failing([&] {
        try {
            // The guard lives inside the try block, so unwinding destroys it before the handler
            // runs. That is what marks the value, left at a half-finished 6, as poisoned.
            auto guard = shared.lock();
            **guard = 6;
            throw std::runtime_error("broke halfway");
        } catch (const std::runtime_error&) {
        }
    });
    failing.join();

    EXPECT_TRUE(shared.poisoned());
    auto later = shared.lock();
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), "poisoned lock: another task failed inside");
    EXPECT_FALSE(shared.copy()) << "a copy of a poisoned value counts as none";
    // The poisoned answer released the lock: a second locker is not blocked.
    EXPECT_FALSE(shared.lock());
}

TEST(PoisonableMutex, ExceptionThatStartedBeforeTheLockDoesNotPoison) {
    PoisonableMutex<int> shared(1);
    struct LocksWhileUnwinding {
        PoisonableMutex<int>& m;
        ~LocksWhileUnwinding() {
            // An exception is already in flight both when this guard is taken and when it is
            // released. Testing only whether one is active would wrongly poison here.
            auto guard = m.lock(); // taken and released cleanly during unwinding
            **guard += 1;
        }
    };
    try {
        LocksWhileUnwinding cleanup{shared};
        throw std::runtime_error("elsewhere");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(shared.lock());
    // 1 + 1 from the destructor: the change made during unwinding is kept.
    EXPECT_EQ(*shared.copy(), 2);
}

TEST(PoisonableMutex, ExplicitPoisonAndConcurrentUse) {
    PoisonableMutex<int> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                auto guard = counter.lock();
                **guard += 1;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // 4 threads times 1000 increments, with none lost.
    EXPECT_EQ(*counter.copy(), 4000);

    (*counter.lock()).poison();
    EXPECT_FALSE(counter.lock());
}

} // namespace
} // namespace qelt

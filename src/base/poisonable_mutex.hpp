#pragma once

// A lock around shared state that remembers a failure inside it.
//
// A task that throws while it holds the guard leaves the value in an unknown state: the guard's
// destructor sees the exception in flight and marks the lock poisoned. Later lockers get the error
// `poisoned_lock_text` instead of the value, and the caller's own rule decides what that means
// (report the text, or treat the state as empty and skip the step). Thread-safe.

#include "base/result.hpp"

#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

namespace qelt {

inline constexpr std::string_view poisoned_lock_text = "poisoned lock: another task failed inside";

template <class T> class PoisonableMutex {
  public:
    class Guard {
      public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)),
              exceptions_(other.exceptions_) {}
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;

        ~Guard() {
            if (owner_ && std::uncaught_exceptions() > exceptions_) {
                owner_->poisoned_ = true;
            }
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

        // Marks the lock poisoned without an exception: the holder found the value broken.
        void poison() const { owner_->poisoned_ = true; }

      private:
        friend class PoisonableMutex;
        explicit Guard(PoisonableMutex& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}

        PoisonableMutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    PoisonableMutex() = default;
    explicit PoisonableMutex(T value) : value_(std::move(value)) {}
    PoisonableMutex(const PoisonableMutex&) = delete;
    PoisonableMutex& operator=(const PoisonableMutex&) = delete;

    // Waits for the lock. A poisoned lock is released at once and answers `poisoned_lock_text`.
    Result<Guard> lock() {
        Guard guard(*this);
        if (poisoned_) {
            return fail(std::string(poisoned_lock_text));
        }
        return Result<Guard>(std::move(guard));
    }

    // A copy of the value, or none when the lock is poisoned (the "counts as empty" rule).
    Result<T> copy() {
        auto guard = lock();
        if (!guard) {
            return fail(guard.error());
        }
        return **guard;
    }

    bool poisoned() {
        std::lock_guard hold(mutex_);
        return poisoned_;
    }

  private:
    std::mutex mutex_;
    bool poisoned_ = false; // guarded by mutex_
    T value_;
};

} // namespace qelt

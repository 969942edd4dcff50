#pragma once
// A value that the window thread and the loader share behind a timed lock. Every access
// waits for the lock at most the given wait and, when that expires, skips its work: a
// read gives nothing and a change is not made, so no path touches the value unlocked.
// Any thread.

#include "common/lock_wait.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

template <typename T>
class LockedValue {
public:
    explicit LockedValue(std::chrono::milliseconds wait = kLockWait) : wait_(wait) {}

    // A copy of the value; none when the wait expired.
    std::optional<T> Read() const
    {
        const auto lock = LockWithWait(mutex_, wait_);
        if (!lock)
            return std::nullopt;
        return value_;
    }

    // Calls change(value) under the lock; false, without calling it, when the wait
    // expired. The change must be short: every other access waits for it.
    template <typename Change>
    bool Update(Change&& change)
    {
        const auto lock = LockWithWait(mutex_, wait_);
        if (!lock)
            return false;
        std::forward<Change>(change)(value_);
        return true;
    }

private:
    mutable TimedMutex mutex_;
    const std::chrono::milliseconds wait_;
    T value_{};
};

#pragma once
// Every lock the programs share between threads is waited for at most this long; a
// wait that expires skips the work it guarded instead of blocking for ever.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

inline constexpr std::chrono::milliseconds kLockWait{5000};

// A mutex whose timed waits end at a deadline on the steady clock, so that a change of
// the wall clock never lengthens them. std::timed_mutex does the same through
// pthread_mutex_clocklock, which the thread sanitizer does not follow: it then reports
// races on everything such a lock guards. This one waits on a condition variable, which
// the sanitizer follows.
class TimedMutex {
public:
    void lock()
    {
        std::unique_lock guard(mutex_);
        released_.wait(guard, [this] { return !locked_; });
        locked_ = true;
    }
    bool try_lock()
    {
        std::lock_guard guard(mutex_);
        if (locked_)
            return false;
        locked_ = true;
        return true;
    }
    template <typename Rep, typename Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait)
    {
        return try_lock_until(std::chrono::steady_clock::now() + wait);
    }
    template <typename Duration>
    bool try_lock_until(const std::chrono::time_point<std::chrono::steady_clock, Duration>& deadline)
    {
        std::unique_lock guard(mutex_);
        if (!released_.wait_until(guard, deadline, [this] { return !locked_; }))
            return false;
        locked_ = true;
        return true;
    }
    void unlock()
    {
        {
            std::lock_guard guard(mutex_);
            locked_ = false;
        }
        released_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool locked_ = false;
};

// A timed lock that was had, or nothing when its wait expired.
template <typename Mutex>
using BoundedLock = std::optional<std::unique_lock<Mutex>>;

// Locks a timed mutex with the bounded wait. The guarded state is touched only where the
// result holds a lock: `if (const auto lock = LockWithWait(mutex)) { ... }`.
template <typename Mutex>
[[nodiscard]] BoundedLock<Mutex> LockWithWait(Mutex& mutex, std::chrono::milliseconds wait = kLockWait)
{
    std::unique_lock<Mutex> lock(mutex, wait);
    if (!lock.owns_lock())
        return std::nullopt;
    return lock;
}

#pragma once
// Every lock the programs share between threads is waited for at most this long; a
// wait that expires skips the work it guarded instead of blocking for ever.

#include <chrono>
#include <mutex>

inline constexpr std::chrono::milliseconds kLockWait{5000};

// Locks a timed mutex with the bounded wait; owns_lock() tells whether it was had.
template <typename TimedMutex>
std::unique_lock<TimedMutex> LockWithWait(TimedMutex& mutex, std::chrono::milliseconds wait = kLockWait)
{
    return std::unique_lock<TimedMutex>(mutex, wait);
}

/*
 * Keeps one record per client address in a map under one mutex, timed by the clock passed in.
 * RecordFailure counts failures in a window and, at the limit, sets the end of a refusal, which
 * Refused compares with the clock. RecordSuccess drops the record, and Forget makes room when the
 * map is full.
 */
#include "ostrevo/remote/login_limiter.h"

#include <algorithm>

LoginLimiter::LoginLimiter(Clock clock, Log log) : clock_(std::move(clock)), log_(std::move(log)) {}

bool LoginLimiter::Refused(const std::string& address)
{
    std::lock_guard lock(mutex_);
    const auto found = records_.find(address);
    return found != records_.end() && clock_() < found->second.refusedUntil;
}

void LoginLimiter::RecordFailure(const std::string& address)
{
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    if (records_.size() >= kMaxAddresses && records_.find(address) == records_.end())
        Forget(now);
    Record& record = records_[address];
    // A new record's windowStart is the clock's epoch, so its first failure normally opens the
    // window here.
    if (now - record.windowStart >= kFailureWindow) {
        record.windowStart = now;
        record.failures = 0;
    }
    // With 5 allowed, failures 1 to 4 return here and the fifth goes on; more failures during a
    // refusal neither lengthen it nor log again.
    if (++record.failures < kFailuresAllowed || now < record.refusedUntil)
        return;
    record.refusedUntil = now + kRefusedFor;
    record.failures = 0;
    log_("Remote view: " + std::to_string(kFailuresAllowed) + " failed logins from " + address
         + " within a minute; its requests are refused for "
         + std::to_string(std::chrono::duration_cast<std::chrono::minutes>(kRefusedFor).count()) + " minutes");
}

void LoginLimiter::RecordSuccess(const std::string& address)
{
    std::lock_guard lock(mutex_);
    records_.erase(address);
}

void LoginLimiter::Forget(std::chrono::steady_clock::time_point now)
{
    std::erase_if(records_, [&](const auto& entry) {
        return now - entry.second.windowStart >= kFailureWindow && now >= entry.second.refusedUntil;
    });
    // Still full (a crowd of addresses failing at once): the one whose window began first
    // makes room.
    if (records_.size() >= kMaxAddresses) {
        const auto oldest = std::min_element(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
            return a.second.windowStart < b.second.windowStart;
        });
        records_.erase(oldest);
    }
}

#pragma once
// Limits password guessing on the remote view: a client address with five failed logins
// within a minute is refused every request for the next fifteen minutes, and the log
// says so once when it starts. The number of addresses kept is bounded; the oldest are
// forgotten first. Any thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class LoginLimiter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Log = std::function<void(const std::string& line)>;

    static constexpr int kFailuresAllowed = 5;
    static constexpr std::chrono::seconds kFailureWindow{60};
    static constexpr std::chrono::minutes kRefusedFor{15};
    static constexpr size_t kMaxAddresses = 4096;

    LoginLimiter(Clock clock, Log log);

    // Whether requests from the address are refused now.
    bool Refused(const std::string& address);
    void RecordFailure(const std::string& address);
    void RecordSuccess(const std::string& address);

private:
    struct Record {
        std::chrono::steady_clock::time_point windowStart;
        int failures = 0;
        std::chrono::steady_clock::time_point refusedUntil;
    };

    void Forget(std::chrono::steady_clock::time_point now);

    Clock clock_;
    Log log_;
    std::mutex mutex_;
    std::map<std::string, Record> records_;
};

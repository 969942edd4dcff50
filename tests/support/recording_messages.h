/*
 * Show appends under a mutex, from whichever thread calls it, and Shown returns a copy of the
 * list, so a test can examine it while further messages arrive.
 */
#pragma once
// A UserMessages that records every message shown.

#include "common/user_messages.h"

#include <mutex>
#include <string>
#include <vector>

struct ShownMessage {
    std::string text;
    std::string caption;
    MessageIcon icon;
};

class RecordingMessages : public UserMessages {
public:
    void Show(const std::string& text, const std::string& caption, MessageIcon icon) override
    {
        std::lock_guard lock(mutex_);
        shown_.push_back({text, caption, icon});
    }
    std::vector<ShownMessage> Shown() const
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<ShownMessage> shown_;
};

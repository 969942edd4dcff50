#pragma once
// The loader's only way to the window. The loader holds it shared, so it may outlive the
// window; the window revokes it before it goes, and every call made through it after
// that is dropped. Any thread.

#include <mutex>
#include <utility>

class LoaderWindow;

class LoaderLink {
public:
    explicit LoaderLink(LoaderWindow& window) : window_(&window) {}
    LoaderLink(const LoaderLink&) = delete;
    LoaderLink& operator=(const LoaderLink&) = delete;

    // Calls call(window) unless the link is revoked; false when it is.
    template <typename Call>
    bool Reach(Call&& call)
    {
        std::lock_guard lock(mutex_);
        if (window_ == nullptr)
            return false;
        std::forward<Call>(call)(*window_);
        return true;
    }

    // Waits for a call in progress to end and drops all later ones. The wait has no
    // limit because the window must not go while a call uses it; it is short, since the
    // window's calls only queue work or take the window's own bounded locks.
    void Revoke()
    {
        std::lock_guard lock(mutex_);
        window_ = nullptr;
    }

private:
    std::mutex mutex_;
    LoaderWindow* window_;
};
